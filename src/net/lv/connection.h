#pragma once
// The socket under a session, shared by the dial code that connects it and the client that
// moves it: Asio connects the socket, then the TLS stream and the session's own loop move it.
#include <asio/generic/stream_protocol.hpp>
#include <asio/io_context.hpp>

#include "net/lv/tls_stream.h"

namespace lv {

struct Connection {
  asio::io_context io{1};
  asio::generic::stream_protocol::socket socket{io};
  TlsStream tls;

  int fd() { return socket.is_open() ? socket.native_handle() : -1; }

  void close(asio::error_code& ec) {
    // The descriptor's number may be reused at once: the stream must not touch it again.
    tls.Detach();
    socket.close(ec);
  }
};

}  // namespace lv
