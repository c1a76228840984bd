#pragma once

#include "Services/Soap/ServiceStructures.h"

#include <pugixml.hpp>

#include <concepts>
#include <stdexcept>

// The messages of the data-capture web service: the request writer and the strict answer reader. Both walk
// the records of ServiceStructures.h and ServiceOperations.h through their Visit.
namespace QantivoWebServiceApiVersion2
{
// The target namespace of every operation and structure.
inline constexpr char TargetNamespace[] = "urn:www-quorv-com:qantivo";

template <class T>
concept Structure = requires(T& value)
{
    T::TypeName;
};

// The element name of an array item of type T.
template <class T>
constexpr const char16_t* ItemName()
{
    if constexpr (std::same_as<T, Int>)
        return u"int";
    else if constexpr (std::same_as<T, Str>)
        return u"string";
    else
        return T::TypeName;
}

// Writes one request: envelope, body, the operation's wrapper and its elements, without white space.
class CSoapWriter
{
public:
    template <class Request>
    static QByteArray Write(const Request& request)
    {
        CSoapWriter writer;
        writer.Begin(Request::OperationName);
        request.Visit(writer);
        writer.End(Request::OperationName);
        return writer.m_out;
    }

    void Field(const char16_t* name, Int value);
    void Field(const char16_t* name, UInt value);
    void Field(const char16_t* name, Long value);
    void Field(const char16_t* name, Bool value);
    void Field(const char16_t* name, const Str& value);
    void Field(const char16_t* name, const Bin& value);

    template <Structure T>
    void Field(const char16_t* name, const T& value)
    {
        OpenTag(name);
        m_out += '>';
        value.Visit(*this);
        CloseTag(name);
    }

    template <class T>
    void Array(const char16_t* name, const Arr<T>& items)
    {
        if (!items) {
            Nil(name);
            return;
        }
        OpenTag(name);
        if (!items->empty())
            ArrayType(Structure<T>, ItemName<T>(), items->size());
        m_out += '>';
        for (const T& item : *items)
            Field(ItemName<T>(), item);
        CloseTag(name);
    }

    template <class T>
    void CountedArray(const char16_t* name, const char16_t* countName, const Arr<T>& items)
    {
        Array(name, items);
        Field(countName, Int(items ? items->size() : 0));
    }

    // The text forms of the wire, for tests of their own.
    static QByteArray EscapeText(const CUnicodeString& text);
    static QByteArray Base64Lines(const QByteArray& bytes);

private:
    void Begin(const char16_t* operation);
    void End(const char16_t* operation);
    void OpenTag(const char16_t* name);
    void CloseTag(const char16_t* name);
    void Nil(const char16_t* name);
    void Simple(const char16_t* name, const QByteArray& text);
    void ArrayType(bool structureItems, const char16_t* itemName, size_t count);

    QByteArray m_out;
};

// An answer that does not match its description.
class CSoapReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads one answer strictly: every element must be known and come once, every int, unsignedInt, long and
// boolean must be there and well formed, every array must hold as many items as it announces. Anything else
// raises CSoapReadError and the record is left reset.
class CSoapReader
{
public:
    template <class Response>
    static void Read(QByteArray answer, Response& response)
    {
        try {
            pugi::xml_document document;
            const pugi::xml_node wrapper = FindWrapper(document, answer, Response::ElementName);
            ReadChildren(wrapper, response);
        } catch (...) {
            response = Response{};
            throw;
        }
    }

    // The fault string of a SOAP fault answer; raises CSoapReadError when it holds none.
    static CUnicodeString ReadFault(QByteArray answer);

    // Matching of one element's children against a record's fields.
    class CChildren
    {
    public:
        explicit CChildren(pugi::xml_node parent);

        template <class T>
        void Field(const char16_t* name, T& value)
        {
            const pugi::xml_node node = Take(name);
            if (node)
                ReadValue(node, value);
            else if constexpr (std::same_as<T, Int> || std::same_as<T, UInt> || std::same_as<T, Long> ||
                               std::same_as<T, Bool>)
                throw CSoapReadError("missing value");
        }
        template <class T>
        void Array(const char16_t* name, Arr<T>& items)
        {
            Field(name, items);
        }
        template <class T>
        void CountedArray(const char16_t* name, const char16_t* countName, Arr<T>& items)
        {
            Field(name, items);
            // The count element must be there; the number of items read is what counts.
            Int count = 0;
            Field(countName, count);
        }
        // Raises when a child was matched by no field.
        void Finish() const;

    private:
        pugi::xml_node Take(const char16_t* name);

        std::vector<pugi::xml_node> m_nodes;
        std::vector<bool> m_taken;
    };

    static void ReadValue(pugi::xml_node node, Int& value);
    static void ReadValue(pugi::xml_node node, UInt& value);
    static void ReadValue(pugi::xml_node node, Long& value);
    static void ReadValue(pugi::xml_node node, Bool& value);
    static void ReadValue(pugi::xml_node node, Str& value);
    static void ReadValue(pugi::xml_node node, Bin& value);

    template <Structure T>
    static void ReadValue(pugi::xml_node node, T& value)
    {
        if (IsNil(node))
            return;
        ReadChildren(node, value);
    }

    template <class T>
    static void ReadValue(pugi::xml_node node, Arr<T>& items)
    {
        if (IsNil(node))
            return;
        const int64_t announced = AnnouncedCount(node);
        items.emplace();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) {
                T item{};
                ReadValue(child, item);
                items->push_back(std::move(item));
            } else {
                CheckBlank(child);
            }
        }
        if (announced >= 0 && announced != int64_t(items->size()))
            throw CSoapReadError("wrong item count");
    }

private:
    template <class T>
    static void ReadChildren(pugi::xml_node node, T& value)
    {
        CChildren children(node);
        value.Visit(children);
        children.Finish();
    }

    // Parses the answer in place: the document points into it.
    static pugi::xml_node FindWrapper(pugi::xml_document& document, QByteArray& answer, const char16_t* elementName);
    static bool IsNil(pugi::xml_node node);
    // The count of a soapenc:arrayType attribute, or -1 when there is none.
    static int64_t AnnouncedCount(pugi::xml_node node);
    static void CheckBlank(pugi::xml_node node);
};
} // namespace QantivoWebServiceApiVersion2
