#pragma once

#include "engine/serviceTable.h"
#include "platform/oneBased.h"

#include <QString>
#include <QStringList>

namespace corvane {

// Where the one send job stands; the numbers follow a normal conversation.
enum class EngineState {
    Idle = 1,
    Connecting = 2,
    AwaitingGreeting = 3,
    LoginSent = 4,
    HoldSent = 5,
    PageSent = 6,
    MessageSent = 7,
    SendSent = 8,
    QuitSent = 9,
    // The service's own command before a PAGE was sent (only for services built with one).
    BeforePageSent = 10,
    // RESE after a refused step, so that the next transaction starts clean.
    ResetSent = 11,
    // The commands of a transaction of several pagers (or a pipelined one) are out; replies owed.
    TransactionSent = 12,
};

// One recipient of the transaction of several pagers under way.
struct TransactionPager {
    QString name;
    QString pagerId;
    QString pagerPassword;
    // The recipient was passed over before its PAGE (gone from the contacts, no pager ID): it is
    // reported with its reason and no "Sending to:" line, as it would be on its own.
    bool passedOver = false;
    QString refusal; // non-empty: not paged, for this reason (the server's reply, or why it was passed over)
    QString logText; // what the log says of the refusal ("ERROR code:550"); empty: nothing
};

// The single in-flight job: one recipient, or a queue of recipients per service.
struct SendJob {
    EngineState state = EngineState::Idle;
    bool multiRecipient = false;
    OneBased<QStringList, serviceCount> recipientLists; // contact names queued per service
    OneBased<QString, serviceCount> serviceMessages;    // the message cut to each service's maxChars
    int currentService = 1;
    QString contactName;
    // contactName was taken off its queue for paging and has no outcome yet.
    bool recipientInFlight = false;
    // A service paged several pagers a transaction: the recipients taken off the queue for the
    // transaction under way, in queue order, none with its outcome reported yet.
    QList<TransactionPager> transaction;
    QString pagerId;
    QString pagerPassword; // empty: none
    QString holdValue;     // empty, or YYMMDDHHMMSS
    QString chunkText;
    int messageIndex = 1; // 1-based position of the next chunk; goes below 1 when reversed
    bool chunksReversed = false;
    int totalRecipients = 0;
    int sentOkCount = 0;
    bool altTried = false;
    int watchdogSeconds = 0; // 0: not armed
    int tickCount = 0;
};

} // namespace corvane
