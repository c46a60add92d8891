#pragma once
// A bare TCP listener on 127.0.0.1: the system takes its connections and
// nothing ever answers them (a TLS handshake with it never ends); it can
// tell whether anything has connected.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class TRawListener {
  public:
    TRawListener() {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (bind(FSocket, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(FSocket, 8) != 0 ||
            getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        fcntl(FSocket, F_SETFL, fcntl(FSocket, F_GETFL) | O_NONBLOCK);
        FPort = ntohs(a.sin_port);
    }
    ~TRawListener() { close(FSocket); }
    TRawListener(const TRawListener&) = delete;
    TRawListener& operator=(const TRawListener&) = delete;
    int Port() const { return FPort; }
    // Takes one waiting connection, if any, and closes it.
    bool Contacted() const {
        const int c = accept(FSocket, nullptr, nullptr);
        if (c < 0)
            return false;
        close(c);
        return true;
    }

  private:
    int FSocket = -1;
    int FPort = 0;
};
