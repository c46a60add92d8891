#pragma once
// Bare TCP sockets on 127.0.0.1 for the client's failure cases.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A socket bound to a free port of 127.0.0.1 that the system chose; Port()
// is 0 when that failed.
class TLoopbackSocket {
  public:
    TLoopbackSocket() {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        FPort = ntohs(a.sin_port);
    }
    ~TLoopbackSocket() {
        if (FSocket >= 0)
            close(FSocket);
    }
    TLoopbackSocket(const TLoopbackSocket&) = delete;
    TLoopbackSocket& operator=(const TLoopbackSocket&) = delete;
    int Port() const { return FPort; }

  protected:
    int FSocket = -1;
    int FPort = 0;
};

// A port that refuses every connection at once: bound but never listened on.
// Unlike a port a stopped server gave back, nobody else can take it while it
// is held (it is bound without SO_REUSEADDR, and the system gives no bound
// port to an outgoing connection), so a connection to it is always refused.
using TRefusingPort = TLoopbackSocket;

// A bare TCP listener: the system takes its connections and nothing ever
// answers them (a TLS handshake with it never ends); it can tell whether
// anything has connected.
class TRawListener : public TLoopbackSocket {
  public:
    TRawListener() {
        if (FPort == 0 || listen(FSocket, 8) != 0) {
            FPort = 0;
            return;
        }
        fcntl(FSocket, F_SETFL, fcntl(FSocket, F_GETFL) | O_NONBLOCK);
    }
    // Takes one waiting connection, if any, and closes it.
    bool Contacted() const {
        const int c = accept(FSocket, nullptr, nullptr);
        if (c < 0)
            return false;
        close(c);
        return true;
    }
};
