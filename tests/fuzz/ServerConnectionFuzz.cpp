// The client's connection fed arbitrary server bytes through a connected
// socket pair: one write and one Receive per frame, then every complete
// message taken out, as the frame loop does. Checks what NextMessage hands
// out and that the buffer offsets stay inside the buffer.

#include <algorithm>
#include <memory>

#include "FuzzCheck.h"
#include "ReadSplits.h"
#include "client/app/ServerConnection.h"
#include "platform/Tcp.h"

using client::ServerConnection;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::TcpSocket server;
    platform::TcpSocket client;
    FUZZ_CHECK(platform::ConnectedPair(server, client));
    ServerConnection connection(std::move(client), 0);
    std::unique_ptr<uint8_t[]> message(new uint8_t[protocol::kMaxMessageLength]);

    // A frame reads up to the room left, which after each frame is nearly the
    // whole buffer (all but a refused message's bytes, dropped the frame
    // after), so writes of at most 1500 bytes never fill the socket.
    ReadSplits splits(size);
    size_t offset = 0;
    while (offset < size) {
        const size_t length = std::min(splits.Next(), size - offset);
        FUZZ_CHECK(server.Send(data + offset, length) == static_cast<long>(length));
        offset += length;
        connection.Receive();
        uint8_t type = 0;
        while (connection.NextMessage(message.get(), type)) {
            CheckTakenMessage(message.get(), type,
                              protocol::FramedLength(message.get(), protocol::kMaxMessageLength));
        }
        // Left over: nothing, an incomplete message moved to the front, or a
        // refused chat message waiting to be dropped.
        FUZZ_CHECK(connection.StartPoint() == 0 ||
                   connection.ReadBuffer()[connection.StartPoint()] == 255);
        FUZZ_CHECK(connection.StartPoint() <= connection.EndPoint());
        FUZZ_CHECK(connection.EndPoint() <= protocol::kReceiveBufferSize);
    }

    // The server's orderly close: receives keep succeeding with no bytes.
    server.Close();
    FUZZ_CHECK(connection.Receive());
    FUZZ_CHECK(connection.IsSocketOk());
    return 0;
}
