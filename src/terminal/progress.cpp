#include "terminal/progress.hpp"

#include <utility>

#include "terminal/meter_text.hpp"

namespace piclink {
namespace {

using namespace std::chrono_literals;

constexpr auto quiet_time = 500ms;       // uploads shorter than this show no meter
constexpr auto redraw_interval = 100ms;  // at most ten redraws a second

}  // namespace

void progress_meter::begin(std::size_t index, std::size_t count, std::string file_name,
                           clock::time_point now) {
  index_ = index;
  count_ = count;
  file_name_ = std::move(file_name);
  started_ = now;
  shown_ = false;
  waiting_shown_ = false;
}

void progress_meter::update(std::uint64_t sent, std::uint64_t total, clock::time_point now) {
  if (row_ == nullptr || now - started_ < quiet_time) return;
  const bool waiting = sent >= total;
  if (shown_ && now - drawn_at_ < redraw_interval && waiting == waiting_shown_) return;
  const std::chrono::duration<double> elapsed = now - started_;
  std::string text =
      format_progress({index_, count_, file_name_, sent, total, elapsed.count()}, row_->width());
  if (!shown_ || text != drawn_) row_->draw(text);
  drawn_ = std::move(text);
  shown_ = true;
  waiting_shown_ = waiting;
  drawn_at_ = now;
}

void progress_meter::end() {
  if (shown_) row_->erase();
  shown_ = false;
}

std::function<void(std::uint64_t, std::uint64_t)> progress_meter::callback() {
  if (row_ == nullptr) return {};
  return [this](std::uint64_t sent, std::uint64_t total) {
    try {
      update(sent, total);
    } catch (...) {
      // The meter is a courtesy; a failure to draw it never disturbs the upload.
    }
  };
}

}  // namespace piclink
