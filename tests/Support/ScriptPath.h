#pragma once

#include "Platform/Objects/Exceptions.h"
#include "Platform/Scripting/Dispatch.h"
#include "Platform/Scripting/Variant.h"

#include <QRegularExpression>
#include <QStringList>

#include <functional>

// Reaching script objects from tests as a script does, by member names.
namespace ScriptPath
{
// Calls a member as a script reads it (method or property get) with the arguments.
inline CVariant Call(const CVariant& object, const QString& member, QList<CVariant> arguments = {})
{
    auto* dispatch = dynamic_cast<IDispatch*>(object.ObjectValue().Get());
    if (!dispatch)
        throw std::runtime_error("not an object");
    const DISPID id = dispatch->GetIDOfName(member);
    return dispatch->Invoke(id, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                            std::span<CVariant>(arguments.data(), size_t(arguments.size())));
}

inline void Put(const CVariant& object, const QString& member, CVariant value)
{
    auto* dispatch = dynamic_cast<IDispatch*>(object.ObjectValue().Get());
    dispatch->Invoke(dispatch->GetIDOfName(member), DISPATCH_PROPERTYPUT, std::span<CVariant>(&value, 1));
}

// Follows a path of members such as Children.Item(0).Name or Attachments.ByteArray("a").Count; an argument
// is a whole number or a text in double quotes.
inline CVariant Follow(const CVariant& root, const QString& path)
{
    static const QRegularExpression step(QStringLiteral(R"(^(\w+)(?:\((-?\d+|"[^"]*")\))?$)"));
    CVariant value = root;
    for (const QString& part : path.split(u'.')) {
        const QRegularExpressionMatch match = step.match(part);
        if (!match.hasMatch())
            throw std::runtime_error("bad path");
        QList<CVariant> arguments;
        const QString argument = match.captured(2);
        if (argument.startsWith(u'"'))
            arguments << CVariant(argument.mid(1, argument.size() - 2));
        else if (!argument.isEmpty())
            arguments << CVariant(argument.toInt());
        value = Call(value, match.captured(1), arguments);
    }
    return value;
}

// A value as the tables write it: texts and numbers as they are, true/false, Empty, Nothing for a null
// object, "object" for another, the elements of an array joined by "|".
inline QString Show(const CVariant& value)
{
    switch (value.Type()) {
    case VarType::Empty:
        return QStringLiteral("Empty");
    case VarType::Boolean:
        return value.BoolValue() ? QStringLiteral("true") : QStringLiteral("false");
    case VarType::String:
        return value.StringValue();
    case VarType::Object:
        return value.ObjectValue() ? QStringLiteral("object") : QStringLiteral("Nothing");
    case VarType::Array: {
        QStringList elements;
        for (const CVariant& element : value.ArrayValue())
            elements << Show(element);
        return elements.join(u'|');
    }
    default:
        return value.IsInteger() ? QString::number(value.IntValue()) : QStringLiteral("?");
    }
}

// What an action raised: "!" and the message identifier of a check error, "!hresult" and the code in hex
// of a COM error, "!cancel" for the user's cancel, "!file" for a file error; empty when nothing.
inline QString Failure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CCheckException& e) {
        return u'!' + e.MessageId();
    } catch (const CComException& e) {
        return QStringLiteral("!hresult %1").arg(uint32_t(e.HResult()), 0, 16);
    } catch (const CUserCancelException&) {
        return QStringLiteral("!cancel");
    } catch (const CFileException&) {
        return QStringLiteral("!file");
    }
    return {};
}

// The value at the path as Show writes it, or the failure of reaching it.
inline QString Read(const CVariant& root, const QString& path)
{
    QString shown;
    const QString failure = Failure([&] { shown = Show(Follow(root, path)); });
    return failure.isEmpty() ? shown : failure;
}
} // namespace ScriptPath
