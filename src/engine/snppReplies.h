#pragma once

#include <QString>

namespace corvane {

enum class ReplyClass { Greeting, Accepted, Refused, Closing, Other };

// A reply is classified by its first three characters only.
inline ReplyClass classifyReply(const QString& code) {
    using namespace Qt::Literals::StringLiterals;
    if (code == u"220"_s) {
        return ReplyClass::Greeting;
    }
    if (code == u"250"_s) {
        return ReplyClass::Accepted;
    }
    if (code.startsWith(u'5') || code == u"421"_s) {
        return ReplyClass::Refused;
    }
    if (code == u"221"_s) {
        return ReplyClass::Closing;
    }
    return ReplyClass::Other;
}

// A reply as a reason for not paging: its text without the line end.
inline QString replyText(const QString& reply) {
    QString text = reply;
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) {
        text.chop(1);
    }
    return text;
}

} // namespace corvane
