// The writer thread: it writes each hand-over in small pieces, so that the
// door sees a slow line's progress, and keeps going until the host lets go.
// It never ends on its own: a thread that ends while the process ends can
// cost the process its exit status (seen under Wine), and a write the line
// never takes is simply ended with the process.
#include "line_writer.h"

#include <algorithm>
#include <vector>

#include "socket_io.h"

namespace korvane {
namespace {

// The most one write call puts on the line. A synchronous pipe write returns
// only once all its bytes are in, so this is how finely a slow line's
// progress shows: about a second at 2400 bps.
constexpr std::size_t piece_bytes = 256;

// How long the host's destructor gives the thread to end.
constexpr DWORD writer_stop_ms = 100;

}  // namespace

struct WriterState {
  HANDLE output = INVALID_HANDLE_VALUE;
  std::unique_ptr<SocketIo> socket;  // the output's calls when it is a socket
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;  // bytes handed over, done, failed
  std::vector<std::uint8_t> bytes;                       // the hand-over
  std::size_t taken = 0;                                 // of `bytes`, on the line
  bool failed = false;
  bool abandoned = false;
};

namespace {

class Locked {
 public:
  explicit Locked(WriterState& state) : state_(state) { AcquireSRWLockExclusive(&state_.lock); }
  ~Locked() { ReleaseSRWLockExclusive(&state_.lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  void wait(DWORD ms) { SleepConditionVariableSRW(&state_.changed, &state_.lock, ms, 0); }

 private:
  WriterState& state_;
};

// One piece onto the line; the bytes it took, 0 when it takes no more.
std::size_t write_piece(WriterState& state, const std::uint8_t* bytes, std::size_t count) {
  if (state.socket) return state.socket->send(bytes, count);
  DWORD written = 0;
  if (!WriteFile(state.output, bytes, static_cast<DWORD>(count), &written, nullptr)) return 0;
  return written;
}

// Writes each hand-over to its end, or until the line fails.
DWORD WINAPI write_line(void* parameter) {
  std::unique_ptr<std::shared_ptr<WriterState>> held(
      static_cast<std::shared_ptr<WriterState>*>(parameter));
  WriterState& state = **held;
  Locked locked(state);
  for (;;) {
    while (!state.abandoned && (state.failed || state.taken == state.bytes.size()))
      locked.wait(INFINITE);
    if (state.abandoned) return 0;
    // The door does not touch the bytes until the hand-over is done.
    const std::uint8_t* piece = state.bytes.data() + state.taken;
    std::size_t count = std::min(state.bytes.size() - state.taken, piece_bytes);
    ReleaseSRWLockExclusive(&state.lock);
    std::size_t written = write_piece(state, piece, count);
    AcquireSRWLockExclusive(&state.lock);
    if (written == 0) state.failed = true;
    state.taken += written;
    if (state.failed || state.taken == state.bytes.size()) WakeAllConditionVariable(&state.changed);
  }
}

}  // namespace

bool LineWriter::start(HANDLE output, bool socket) {
  stop();
  state_ = std::make_shared<WriterState>();
  state_->output = output;
  if (socket) state_->socket = std::make_unique<SocketIo>(output);
  auto* parameter = new std::shared_ptr<WriterState>(state_);
  thread_ = CreateThread(nullptr, 64 * 1024, write_line, parameter,
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread_ == nullptr) {
    delete parameter;
    state_.reset();
    return false;
  }
  return true;
}

// A thread still in its write is asked to give way; one that does not keeps
// its own share of the state and ends with its write.
void LineWriter::stop() {
  if (!state_) return;
  {
    Locked locked(*state_);
    state_->abandoned = true;
    WakeAllConditionVariable(&state_->changed);
  }
  constexpr DWORD step_ms = 5;
  for (DWORD waited = 0; waited < writer_stop_ms; waited += step_ms) {
    CancelSynchronousIo(thread_);
    if (WaitForSingleObject(thread_, step_ms) == WAIT_OBJECT_0) break;
  }
  CloseHandle(thread_);
  thread_ = nullptr;
  state_.reset();
}

void LineWriter::hand_over(std::span<const std::uint8_t> bytes) {
  if (!state_) return;
  Locked locked(*state_);
  state_->bytes.assign(bytes.begin(), bytes.end());
  state_->taken = 0;
  WakeAllConditionVariable(&state_->changed);
}

LineWriter::Progress LineWriter::wait(DWORD ms) {
  if (!state_) return {false, true, 0};
  Locked locked(*state_);
  auto finished = [&] { return state_->failed || state_->taken == state_->bytes.size(); };
  if (!finished()) locked.wait(ms);
  return {state_->taken == state_->bytes.size(), state_->failed, state_->taken};
}

}  // namespace korvane
