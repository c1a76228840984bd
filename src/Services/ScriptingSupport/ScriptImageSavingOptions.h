#pragma once

#include "Services/Options/ImageSavingOptions.h"
#include "Services/ScriptingSupport/DispatchImpl.h"
#include "Services/ScriptingSupport/ScriptPageRect.h"

// The format, colour type, codec, compression ratio, crop rectangle and file-name rules with which a
// script saves page images. Formats, colour types and codecs are exchanged as names (compared without
// regard to case when set); every check comes before the first change.
class CScriptImageSavingOptions : public CDispatchImpl
{
public:
    CScriptImageSavingOptions();

    const CImageSavingOptions& GetOptions() const { return m_options; }
    const CScriptPageRect& GetRect() const { return *m_rect; }
    bool ShouldOverwrite = false;
    bool AddProperFileExt = false;

    CUnicodeString GetFormat() const;
    void SetFormat(const CUnicodeString& name);
    CUnicodeString GetColorType() const;
    void SetColorType(const CUnicodeString& name);
    CUnicodeString GetCodec() const;
    void SetCodec(const CUnicodeString& name);
    int32_t GetQuality() const { return m_options.JpgQuality; }
    void SetQuality(int32_t ratio);
    // Copies the rectangle's coordinates; the object itself is not kept.
    void SetRect(const CScriptPageRect& rect) { m_rect->CopyFrom(rect); }

protected:
public:
    // The class's members, also without an object (the script editor offers them for completion).
    static const CMemberTable& MemberTable();

protected:
    const CMemberTable& Members() const override { return MemberTable(); }

private:
    CImageSavingOptions m_options;
    CPtr<CScriptPageRect> m_rect;
};
