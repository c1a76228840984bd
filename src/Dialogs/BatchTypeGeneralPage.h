#pragma once

#include "Platform/Window/PropertySheet.h"

class CBatchType;
class CBatchTypes;

// The first page of the batch-type properties: the type's name, which no other type may have, and its
// description.
class CBatchTypeGeneralPage : public CPropertyPage
{
    Q_OBJECT
public:
    enum ControlId : int
    {
        NameId = 1028,
        DescriptionId = 1029
    };

    CBatchTypeGeneralPage(CBatchType& type, const CBatchTypes& list, QWidget* parent = nullptr);

    void DoDataExchange(CDataExchange& exchange) override;
    // Shows the suggested name unless the operator typed one of his own since the last suggestion.
    void SuggestName(const CUnicodeString& suggestion);

private:
    CUnicodeString m_lastSuggestion;
    CBatchType& m_type;
    const CBatchTypes& m_list;
};
