/// \file
/// A playback stream to a PulseAudio server over its native protocol, on the server's Unix
/// socket: no client library is loaded for a tune, as PulseAudio's and what it links cost
/// more memory than the program itself (bench/README.md). Only what one mono stream of
/// 16-bit samples needs: the server's authentication (its cookie, and our credentials on the
/// socket), the stream, the data the server asks for, the drain. Whatever the server sends is
/// bounded: a packet's length, and every wait for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tesk {

class PulseClient {
public:
    PulseClient() = default;
    ~PulseClient();
    PulseClient(const PulseClient&) = delete;
    PulseClient& operator=(const PulseClient&) = delete;

    /// The server sockets to try, in order: PULSE_SERVER's Unix sockets where it is set (none
    /// when it names only servers on the network), else the user's runtime directory's, then
    /// the system-wide one.
    static std::vector<std::string> servers();

    /// Connects to the first of `sockets` that lets us in and opens a stream of mono 16-bit
    /// samples at `rate`, asking for `bufferbytes` of latency in the server. False when none
    /// does, with nothing left open.
    bool open(const std::vector<std::string>& sockets, const char* name, uint32_t rate, uint32_t bufferbytes);
    /// Sends the samples as the server asks for them. False when the server has gone, killed
    /// the stream, or not asked for them all within their length and the wait.
    bool write(const int16_t* samples, size_t n);
    /// Waits until the server has played out what it was sent (at most the wait beyond the
    /// buffer's length). False when it did not say so.
    bool drain();
    /// Closes the connection: the server ends the stream with it.
    void close();

    /// How long the server may take over the handshake, to answer, or to ask for more data.
    std::chrono::milliseconds wait{2000};

private:
    using Clock = std::chrono::steady_clock;
    enum class Got { other, reply, error, gone };

    bool connectto(const std::string& path, const char* name, uint32_t rate, uint32_t bufferbytes);
    bool send(const std::vector<uint8_t>& packet, bool credentials, Clock::time_point deadline);
    bool sendall(const uint8_t* data, size_t n, Clock::time_point deadline);
    bool receiveall(uint8_t* data, size_t n, Clock::time_point deadline);
    bool receive(Clock::time_point deadline);
    Got handle(uint32_t& tag);
    bool request(const std::vector<uint8_t>& packet, uint32_t tag, Clock::time_point deadline,
                 bool credentials = false);
    bool pending(Clock::time_point deadline);
    std::chrono::milliseconds playing(uint64_t bytes) const;

    int fd_ = -1;
    uint32_t channel_ = 0;  // the stream's, as the server numbered it
    uint64_t credit_ = 0;   // bytes the server has asked for and not yet been sent
    uint32_t rate_ = 0;
    uint32_t buffered_ = 0;    // the server's buffer, in bytes
    std::vector<uint8_t> in_;  // the last packet's payload
    size_t replyat_ = 0;       // where the reply's own values start in it
};

}  // namespace tesk
