#pragma once

#include "Platform/Scripting/Dispatch.h"
#include "Platform/Scripting/VBScript/VBSyntax.h"

#include <span>
#include <vector>

// Limits that keep a hostile script from exhausting memory: a text of up to 2 GB, as the language's strings.
inline constexpr qsizetype kVBMaxStringLength = (qsizetype(1) << 30) - 1;
inline constexpr qsizetype kVBMaxArrayElements = 16 * 1024 * 1024;

// An array of the language: zero-based, with one or more dimensions, or not yet dimensioned (a dynamic
// array declared with "()"). Variables hold arrays as values: assigning one copies it.
class CVBArray : public IObject
{
public:
    CVBArray() = default;
    // The upper bounds of each dimension; raises "Out of memory" beyond the size limit.
    explicit CVBArray(std::vector<int32_t> upper);
    explicit CVBArray(QList<CVariant> elements);

    const std::vector<int32_t>& Upper() const { return m_upper; }
    QList<CVariant>& Data() { return m_data; }
    const QList<CVariant>& Data() const { return m_data; }
    // The element at the indexes; "Subscript out of range" when they do not fit.
    CVariant& At(std::span<const CVariant> indexes);
    // New bounds; with preserve only the last dimension may change and the elements stay.
    void Resize(std::vector<int32_t> upper, bool preserve);
    CPtr<CVBArray> Clone() const { return MakeObject<CVBArray>(*this); }

    bool fixed = false;
    // While an element is passed by reference the array keeps its size, as a fixed one does.
    int locks = 0;

private:
    std::vector<int32_t> m_upper;
    QList<CVariant> m_data;
};

// An object of the engine that names its own type for TypeName.
class IVBTypedObject : public virtual IObject
{
public:
    virtual CUnicodeString VBTypeName() const = 0;
};

CVBArray* VBArrayOf(const CVariant& value);
// A variant that holds an array (of the engine or of the host).
bool VBIsArray(const CVariant& value);
// The array as the host sees it: a list (the elements of every dimension, the first index fastest).
CVariant VBToHost(const CVariant& value);
// A host's list becomes an array of the engine.
CVariant VBFromHost(const CVariant& value);

// The value behind references and, for an object, its default member; Empty for Nothing is an error.
CVariant VBScalar(const CVariant& value);
// Conversions with the language's rules and errors (13 Type mismatch, 6 Overflow, 94 Invalid use of Null).
CUnicodeString VBToString(const CVariant& value);
double VBToDouble(const CVariant& value);
int32_t VBToLong(const CVariant& value);
bool VBToBool(const CVariant& value);
CVariant VBConvert(const CVariant& value, VarType type);
// A text's length must stay within the limit ("Out of memory").
void VBCheckLength(qsizetype length);

// The operators. The literal flags tell a constant operand, which a comparison converts to the other side's type.
CVariant VBUnary(VBOp op, const CVariant& operand);
CVariant VBBinary(VBOp op, const CVariant& left, const CVariant& right, bool leftLiteral = false,
                  bool rightLiteral = false);
// Compares two values for Select Case and the comparison operators: <0, 0, >0; nullopt when one is Null.
std::optional<int> VBCompare(const CVariant& left, const CVariant& right, bool leftLiteral, bool rightLiteral,
                             bool textCompare = false);

CUnicodeString VBTypeName(const CVariant& value);
int32_t VBVarType(const CVariant& value);
