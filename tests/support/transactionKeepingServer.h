#pragma once

#include <QString>
#include <QStringList>
#include <utility>

namespace corvane::test {

// A server that keeps its transaction as Net::SNPP::Server does: the pagers and the message stay
// until a SEND is accepted or a RESE clears them, so a refused SEND leaves them behind. It answers
// one command line at a time, whatever the client wrote at once.
struct TransactionKeepingServer {
    QString refuse;     // "VERB id": the command refused for that pager's transaction
    int refuseFrom = 1; // refused from the refuseFrom-th time it comes on
    int refuseSeen = 0;
    bool rese = true;     // takes RESE
    bool hylafax = false; // as hfaxd: a login first, and RESE answered with a new greeting that forgets it
    bool loggedIn = false;
    QStringList pagers;
    bool message = false;
    QString messageText;
    QStringList delivered; // the pager ID of every page sent
    QStringList pages;     // "pager ID: message" of every page sent

    QString answer(const QString& sent) {
        using namespace Qt::Literals::StringLiterals;
        const QString line = sent.trimmed();
        const QString verb = line.left(4);
        if (verb == u"LOGI"_s) {
            loggedIn = true;
            return u"250 User ops logged in.\r\n"_s;
        }
        if (hylafax && !loggedIn && verb != u"QUIT"_s) {
            return u"530 Please login with LOGIN.\r\n"_s;
        }
        const QString refusedHere = refuse.section(u' ', 0, 0);
        const bool refusedPager = pagers.contains(refuse.section(u' ', 1)) ||
                                  (verb == u"PAGE"_s && line.section(u' ', 1, 1) == refuse.section(u' ', 1));
        if (verb == refusedHere && refusedPager && ++refuseSeen >= refuseFrom) {
            return u"554 Error, failed\r\n"_s;
        }
        if (verb == u"PAGE"_s) {
            pagers.append(line.section(u' ', 1, 1));
            return u"250 Pager ID Accepted\r\n"_s;
        }
        if (verb == u"MESS"_s) {
            if (pagers.isEmpty()) {
                return u"503 Error, Pager ID Needed\r\n"_s;
            }
            if (std::exchange(message, true)) {
                return u"503 ERROR, Message Already Entered\r\n"_s;
            }
            messageText = line.mid(5);
            return u"250 Message OK\r\n"_s;
        }
        if (verb == u"SEND"_s) {
            if (pagers.isEmpty() || !message) {
                return u"503 Error, Pager ID or Message Incomplete\r\n"_s;
            }
            delivered.append(pagers);
            for (const QString& pager : std::as_const(pagers)) {
                pages.append(pager + u": "_s + messageText);
            }
            pagers.clear();
            message = false;
            return u"250 Message Sent Successfully\r\n"_s;
        }
        if (verb == u"RESE"_s && rese) {
            pagers.clear();
            message = false;
            if (hylafax) {
                loggedIn = false;
                return u"220 vm server (HylaFAX (tm) Version 6.0.7) ready.\r\n"_s;
            }
            return u"250 RESET OK\r\n"_s;
        }
        if (verb == u"QUIT"_s) {
            return u"221 OK, Goodbye\r\n"_s;
        }
        return u"500 Command Not Implemented\r\n"_s;
    }
};

} // namespace corvane::test
