#pragma once
// A small HTTP/1.1 server on Asio coroutines, shared by the headless bridge and the
// simulated drones. Handlers are coroutines; a handler may also ask for the connection
// to stay silent or be reset, which the simulated drones use for their fault modes.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace vuzi::httpd {

struct Request {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // target without the query
  std::string query;   // after "?", without it
  std::map<std::string, std::string> headers;  // names in lower case; the last of repeated ones
  std::map<std::string, unsigned> header_count;  // how often each name came
  std::string body;
  std::string remote_address;
  unsigned short remote_port = 0;  // tells one connection from another
  std::string local_address;
  unsigned short local_port = 0;

  std::string header(const std::string& lower_name) const;
  // True when the header came more than once.
  bool repeated(const std::string& lower_name) const;
  // Value of a query parameter, percent-decoded; empty when absent.
  std::string query_param(const std::string& name) const;
};

enum class Action { Reply, Silent, Reset };

// Sends one piece of a streamed body; answers false once the peer is gone.
using SendPiece = std::function<boost::asio::awaitable<bool>(std::string)>;

struct Response {
  unsigned status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  Action action = Action::Reply;
  std::chrono::milliseconds delay{0};  // wait before answering
  bool close = false;                  // close the connection after this answer
  // A body written piece by piece after the head (a picture stream). The head goes without
  // a length, the body ends when `stream` returns, and the connection closes then.
  std::function<boost::asio::awaitable<void>(SendPiece)> stream;
  // The streamed body goes chunked instead, each piece a chunk, and the connection stays
  // open for the next request when the request allows it.
  bool stream_chunked = false;
  std::size_t chunk_size = 0;          // > 0: the body goes chunked, in pieces of this size
};

using Handler = std::function<boost::asio::awaitable<Response>(Request)>;

struct Listener {
  std::string address;
  unsigned short port = 0;  // 0: any free port
};

// Binds and starts accepting; returns the bound port. Throws on bind failure.
unsigned short serve(boost::asio::io_context& io, const Listener& where, Handler handler,
                     std::size_t body_limit = 1024 * 1024);

Response json_response(unsigned status, std::string body);

// For server programs: SIGINT and SIGTERM are taken by the main thread only, so block them
// before any thread starts (SIGPIPE is ignored), then wait for one of them.
void block_stop_signals();
void wait_for_stop_signal();
Response text_response(unsigned status, std::string body);

}  // namespace vuzi::httpd
