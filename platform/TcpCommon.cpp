// The parts of the TCP sockets that are the same on every system: a socket
// owns its descriptor, moves it, and closes it when it goes.
#include "platform/Tcp.h"

namespace platform {

TcpSocket::~TcpSocket() {
    Close();
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : descriptor_(other.descriptor_) {
    other.descriptor_ = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        descriptor_ = other.descriptor_;
        other.descriptor_ = -1;
    }
    return *this;
}

}  // namespace platform
