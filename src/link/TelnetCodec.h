#pragma once
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace glint::telnet {

// Telnet command bytes (RFC 854) and the options this client speaks.
enum : uint8_t {
    SE = 240,
    NOP = 241,
    DM = 242,
    GA = 249,
    SB = 250,
    WILL = 251,
    WONT = 252,
    DO = 253,
    DONT = 254,
    IAC = 255,
};

enum : uint8_t {
    OptBinary = 0,     // RFC 856
    OptEcho = 1,
    OptSuppressGoAhead = 3,
    OptComPort = 44,   // RFC 2217
};

// RFC 2217 client-to-server sub-commands; the server answers each with code + 100.
enum class ComPortCommand : uint8_t {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
constexpr uint8_t kServerReplyOffset = 100;

// SET-PARITY values.
enum class ComParity : uint8_t { Request = 0, None = 1, Odd = 2, Even = 3, Mark = 4, Space = 5 };
// SET-STOPSIZE values (3 is 1.5 stop bits).
enum class ComStopSize : uint8_t { Request = 0, One = 1, Two = 2, OneAndHalf = 3 };
// SET-CONTROL values used here.
enum class ComControl : uint8_t {
    NoFlowControl = 1,
    DtrOn = 8,
    DtrOff = 9,
    RtsOn = 11,
    RtsOff = 12,
};
// PURGE-DATA values: which buffer of the server's serial port is emptied.
enum class ComPurge : uint8_t { Receive = 1, Transmit = 2, Both = 3 };

// Data bytes as they go into the stream: every 0xFF doubled.
QByteArray escapeData(const QByteArray& data);
// IAC <verb> <option>.
QByteArray negotiation(uint8_t verb, uint8_t option);
// IAC SB <option> <payload, 0xFF doubled> IAC SE.
QByteArray subnegotiation(uint8_t option, const QByteArray& payload);
// IAC SB COM-PORT-OPTION <command> <value> IAC SE.
QByteArray comPortCommand(ComPortCommand command, const QByteArray& value);
QByteArray setBaudRate(uint32_t rate); // 4 bytes, network order
QByteArray setDataSize(uint8_t bits);
QByteArray setParity(ComParity parity);
QByteArray setStopSize(ComStopSize size);
QByteArray setControl(ComControl value);
QByteArray purgeData(ComPurge which);

// A negotiation or a sub-negotiation the peer sent.
struct Event {
    enum Kind { Negotiation, Subnegotiation } kind = Negotiation;
    uint8_t verb = 0;     // WILL/WONT/DO/DONT for negotiations
    uint8_t option = 0;
    QByteArray payload;   // sub-negotiation bytes after the option, unescaped
    qsizetype dataAt = 0; // size of the data buffer when the command ended (stream order)
};

// Splits the peer's stream into data and Telnet commands. Feeds may cut a command
// anywhere; the state carries over. Other commands (NOP, GA, DM, ...) are dropped.
class Decoder {
public:
    // Appends the data bytes to data and the commands to events.
    void feed(const char* bytes, qsizetype n, QByteArray& data, std::vector<Event>& events);
    void feed(const QByteArray& bytes, QByteArray& data, std::vector<Event>& events)
    {
        feed(bytes.constData(), bytes.size(), data, events);
    }
    void reset() { *this = Decoder(); }
    // A sub-negotiation longer than this is cut: a server cannot make us grow without end.
    static constexpr qsizetype kMaxSubnegotiation = 4096;

private:
    enum class State { Data, Iac, Verb, Sb, SbIac } state_ = State::Data;
    uint8_t verb_ = 0;
    bool sbHaveOption_ = false;
    uint8_t sbOption_ = 0;
    QByteArray sb_;
};

} // namespace glint::telnet
