#ifndef CVTESTSERVER_MESSAGECODES_H
#define CVTESTSERVER_MESSAGECODES_H

#include <QtGlobal>

namespace CVTestServer {

// Message types of the CVDB frame: commands from the client are 0x1xxxx, replies and notices
// from the server 0x2xxxx.
namespace Code {
enum : quint32 {
    Auth = 0x10001,
    SessionNew = 0x10101,
    SessionDestroy = 0x10102,
    SessionVersion = 0x10104,
    SessionDiag = 0x10105,
    TransactionBegin = 0x10201,
    TransactionCommit = 0x10202,
    TransactionRollback = 0x10203,
    StatisticsFirst = 0x19a01,
    StatCmd01 = 0x19a01,
    StatList = 0x19a02,
    StatGraph = 0x19a03,
    StatCmd04 = 0x19a04,
    StatItem = 0x19a05,
    StatListMax = 0x19a06,
    StatFields = 0x19a07,
    StatValueTypes = 0x19a08,
    StatSubItemCount = 0x19a09,
    StatCmd0a = 0x19a0a,
    StatCmd0b = 0x19a0b,
    StatDurationList = 0x19a0c,
    StatChannelFields = 0x19a0d,
    StatSubscriberCount = 0x19a0e,
    StatSubscriberCountList = 0x19a0f,
    StatSubscriberCountGraph = 0x19a10,
    StatCmd11 = 0x19a11,
    StatPlainRecursiveList = 0x19a12,
    StatRecursiveList = 0x19a13,
    StatCmd14 = 0x19a14,
    StatCmd15 = 0x19a15,
    StatSubItemCountList = 0x19a16,
    StatCmd17 = 0x19a17,
    StatCmd18 = 0x19a18,
    StatCmd19 = 0x19a19,
    StatCmd1a = 0x19a1a,
    StatNatFields = 0x19a1d,
    StatCmd1e = 0x19a1e,
    StatMergedList = 0x19a1f,
    StatisticsLast = 0x19a1f,
    FileList = 0x1A201,
    FileRemove = 0x1A202,
    FileDownload = 0x1A203,
    FileUpload = 0x1A204,
    FileUploadEnd = 0x1A205,
    FileUploadData = 0x1A206,
    FileTypes = 0x1A207,

    AuthReply = 0x20001,
    BroadcastCommit = 0x20002,
    Ok = 0x20003,
    Error = 0x20004,
    CriticalError = 0x20005,
    SecondError = 0x20006,
    SystemInformation = 0x20007,
    SessionDestroyed = 0x20008,
    SystemRestarting = 0x20009,
    ConfigurationReloading = 0x20010,
    SessionDetached = 0x20012,
    Data = 0x21000,
};
}

// Sizes of the frame: [u32 type][u16 length][payload], and of a command's
// [u32 session][u32 command id] header.
constexpr int FrameHeaderSize = 6;
constexpr int MaxPayload = 32768;
constexpr int CommandHeaderSize = 8;

// The name of a message type for the frame log ("SESSION_NEW"), or null when the type is not
// part of the protocol.
const char *messageName(quint32 type);

} // namespace CVTestServer

#endif
