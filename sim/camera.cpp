// The camera of the module service (port 8080): "/quality" is a continuous picture stream
// (multipart/x-mixed-replace of JPEG frames), "/camera" one JPEG still. The picture is an
// artificial horizon drawn from the drone's own attitude, so it tilts as the drone rolls and
// rises and falls as it pitches, with the drone's name, the time and a frame counter on it.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <stdexcept>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "drone_state.hpp"

namespace vuzi::sim {

namespace asio = boost::asio;

namespace {

using Awaitable = asio::awaitable<httpd::Response>;

// Every frame is 640 by 360 pixels, so one RGB image holds 691200 bytes.
constexpr int kWidth = 640, kHeight = 360;
constexpr std::chrono::milliseconds kFrameInterval{125};  // 8 pictures a second
// Separator between the parts of the multipart stream; the Content-Type header names it after
// boundary=.
constexpr const char* kBoundary = "vuzi-frame";

// An RGB picture stored row by row, three bytes per pixel. Pixel (1, 2) starts at byte (2 * 640 +
// 1) * 3 = 3843.
struct Image {
  int w, h;
  std::vector<unsigned char> rgb;
  Image(int w_, int h_) : w(w_), h(h_), rgb(std::size_t(w_) * h_ * 3) {}
  void put(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    // Writes outside the picture are dropped, so shapes may be drawn partly off the edge.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    auto* p = &rgb[(std::size_t(y) * w + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
  }
  void fill(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b) {
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) put(x, y, r, g, b);
  }
};

// 5x7 glyphs, one byte per row, the low five bits from left to right.
struct Glyph {
  char c;
  unsigned char rows[7];
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}}, {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
};

const Glyph* glyph(char c) {
  // Lower-case letters use the upper-case glyphs, since the font has only capitals.
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  for (const auto& g : kFont)
    if (g.c == c) return &g;
  return nullptr;  // shown as a space
}

// White text on a dark band, `scale` pixels per dot.
void text(Image& img, int x, int y, const std::string& s, int scale) {
  // Each character takes six dots of width, five for the glyph and one for spacing; at scale 2
  // that is 12 pixels.
  const int advance = 6 * scale;
  // The band reaches two dots beyond the text on the left and top and two past the seventh row
  // below. At scale 2, a line at y 16 darkens rows 12 to 33.
  img.fill(x - scale * 2, y - scale * 2, x + int(s.size()) * advance + scale, y + 9 * scale, 16, 20, 24);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const Glyph* g = glyph(s[i]);
    if (!g) continue;
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g->rows[row] & (0x10 >> col))
          img.fill(x + int(i) * advance + col * scale, y + row * scale, x + int(i) * advance + (col + 1) * scale,
                   y + (row + 1) * scale, 240, 244, 248);
  }
}

// Everything one frame is drawn from, copied out under the drone's lock so that drawing needs no
// lock.
struct Scene {
  std::string name;
  Pose pose;
  double t;
  unsigned frame;
};

Image draw(const Scene& s) {
  Image img(kWidth, kHeight);
  const double roll = s.pose.roll_deg * std::numbers::pi / 180.0;
  // Pitch moves the horizon 6 pixels per degree: a pitch of 10 degrees puts its centre at y 180 +
  // 60 = 240, lower in the picture.
  const double cx = kWidth / 2.0, cy = kHeight / 2.0 + s.pose.pitch_deg * 6.0;
  // The horizon turns against the drone's roll; "across" is the signed distance below it,
  // "along" the position along it, which the fields below slide through as the drone flies.
  const double dx = std::cos(-roll), dy = std::sin(-roll);
  // The furrows scroll at 4 pixels a second plus 6 per metre per second of speed; after 3 s at 1
  // m/s that is 30.
  const double drift = s.t * (4.0 + s.pose.speed_ms * 6.0);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double vx = x - cx, vy = y - cy;
      const double across = dx * vy - dy * vx;
      if (across < 0) {
        // The sky darkens with height, reaching its deepest colour 260 pixels above the horizon.
        // At 130 pixels above, k = 0.5 gives (105, 161, 226).
        const double k = std::min(1.0, -across / 260.0);
        img.put(x, y, (unsigned char)(150 - 90 * k), (unsigned char)(196 - 70 * k), (unsigned char)(236 - 20 * k));
      } else {
        const double along = dx * vx + dy * vy;
        // Rows of fields, wider towards the viewer, and furrows across them.
        const bool row = int(std::sqrt(across) * 2.2) % 2 == 0;
        // Dividing along by across + 20 narrows the furrows towards the horizon as a simple
        // perspective; the +20 keeps the divisor positive on the line itself.
        const bool furrow = int(std::floor((along * 40.0 / (across + 20.0) + drift) / 9.0)) % 2 == 0;
        // Odd rows are a lighter band, and each furrow stripe takes 10 off green, giving four
        // field shades.
        const unsigned char g = (unsigned char)(row ? 128 : 112) - (furrow ? 10 : 0);
        img.put(x, y, (unsigned char)(row ? 92 : 108), g, (unsigned char)(row ? 58 : 52));
      }
    }
  // Horizon line, then a fixed reticle in the middle of the picture.
  for (int i = -kWidth; i <= kWidth; ++i) img.fill(int(cx + dx * i), int(cy + dy * i), int(cx + dx * i) + 1, int(cy + dy * i) + 2, 250, 250, 250);
  // Two bars either side of the centre and a small square between them form the reticle, which
  // ignores roll and pitch.
  img.fill(int(kWidth / 2.0) - 40, kHeight / 2 - 1, int(kWidth / 2.0) - 10, kHeight / 2 + 2, 255, 200, 40);
  img.fill(int(kWidth / 2.0) + 10, kHeight / 2 - 1, int(kWidth / 2.0) + 40, kHeight / 2 + 2, 255, 200, 40);
  img.fill(int(kWidth / 2.0) - 2, kHeight / 2 - 2, int(kWidth / 2.0) + 3, kHeight / 2 + 3, 255, 200, 40);

  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char line[96];
  std::snprintf(line, sizeof line, "%s  %02d:%02d:%02d UTC  #%06u", s.name.c_str(), tm.tm_hour, tm.tm_min, tm.tm_sec,
                s.frame);
  text(img, 16, 16, line, 2);
  // Rounded first, so that a level drone reads +0 rather than -0.
  const double roll_shown = std::round(s.pose.roll_deg) + 0.0;
  std::snprintf(line, sizeof line, "ALT %.0fM  HDG %03.0f  SPD %.1fM/S  ROLL %+.0f  BAT %.0f%%", s.pose.altitude_m,
                s.pose.heading_deg, s.pose.speed_ms, roll_shown, s.pose.battery_pct);
  text(img, 16, kHeight - 34, line, 2);
  return img;
}

// The libjpeg error manager comes first, so the pointer libjpeg keeps to it also points at the
// whole struct, and the error handler can reach the jump buffer.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

std::string encode_jpeg(const Image& img, int quality) {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  // libjpeg's default error exit ends the process; this one jumps back to the setjmp below
  // instead.
  err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Reached a second time only through the jump. The compressor and any partial output are then
  // released, and the failure becomes an exception.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    throw std::runtime_error("jpeg encoding failed");
  }
  jpeg_create_compress(&cinfo);
  // libjpeg allocates and grows the output buffer itself, leaving its address in out and its
  // length in size once compression finishes.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(img.w);
  cinfo.image_height = JDIMENSION(img.h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Each pass hands libjpeg one row pointer into the RGB buffer, next_scanline times width times
    // three bytes in.
    JSAMPROW row = const_cast<unsigned char*>(&img.rgb[std::size_t(cinfo.next_scanline) * img.w * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The bytes are copied into a string before the libjpeg buffer is released with free, since
  // jpeg_mem_dest allocates it with malloc.
  std::string jpeg(reinterpret_cast<char*>(out), size);
  std::free(out);
  return jpeg;
}

// One picture of what the drone sees now; `frame` 0 counts pictures since boot.
std::string picture(Drone& d, unsigned frame) {
  DroneState& s = state_of(d);
  Scene scene;
  {
    // Only the clock, pose and name are read under the lock; drawing and encoding run outside it.
    std::lock_guard l(d.mu);
    scene.t = std::chrono::duration<double>(Clock::now() - d.started).count();
    scene.pose = pose_at(s.flight, scene.t);
    scene.name = d.config.name;
  }
  // Frame 0 means a still, whose counter is derived from uptime: 2.5 s at 125 ms per frame reads
  // 20.
  scene.frame = frame ? frame : unsigned(scene.t * 1000 / kFrameInterval.count());
  return encode_jpeg(draw(scene), 75);
}

bool has_camera(Drone& d) {
  DroneState& s = state_of(d);
  std::lock_guard l(d.mu);
  return s.flight.camera;
}

httpd::Response no_camera() { return httpd::text_response(404, "no camera\n"); }

}  // namespace

void register_camera_service(Routes& routes) {
  routes.add(8080, "/camera", [](Drone& d, const httpd::Request& req) -> Awaitable {
    // A locked drone answers with its web page instead of the picture, before the camera is even
    // checked.
    if (locked_for(d, req)) co_return web_page();
    if (!has_camera(d)) co_return no_camera();
    httpd::Response r;
    r.content_type = "image/jpeg";
    r.body = picture(d, 0);
    r.headers.emplace_back("Cache-Control", "no-store");
    co_return r;
  });
  // The stream runs until the viewer goes away or the drone goes down.
  routes.add(8080, "/quality", [](Drone& d, const httpd::Request& req) -> Awaitable {
    if (locked_for(d, req)) co_return web_page();
    if (!has_camera(d)) co_return no_camera();
    httpd::Response r;
    r.content_type = std::string("multipart/x-mixed-replace; boundary=") + kBoundary;
    r.headers.emplace_back("Cache-Control", "no-store");
    r.stream = [&d](httpd::SendPiece send) -> asio::awaitable<void> {
      asio::steady_timer pause(co_await asio::this_coro::executor);
      // Stream frames count from 1, since 0 would make picture derive the number from uptime.
      for (unsigned frame = 1;; ++frame) {
        if (d.is_down()) co_return;
        std::string jpeg = picture(d, frame);
        std::string part = std::string("--") + kBoundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                           std::to_string(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n";
        // A false result from send means the viewer went away, which ends the stream.
        if (!co_await send(std::move(part))) co_return;
        pause.expires_after(kFrameInterval);
        // as_tuple keeps a cancelled or failed wait from throwing; the loop goes on, and the next
        // is_down check or send decides whether to stop.
        co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      }
    };
    co_return r;
  });
}

}  // namespace vuzi::sim
