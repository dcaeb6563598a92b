// The physical limit of the door's spinner: a program that puts a pass's bytes
// on its standard output at the pass's moments and does nothing else, the
// baseline that bench/bench.py judges the door's spinning CPU against.
//
// Per pass: the prompt, then for each of its 12 characters four frames with a
// step back and the character itself, each after an 18 ms wait; the wait after
// a character and the one before the next frame run as one sleep, as the
// door's host sleeps them; then the last wait, a step back to the prompt's
// start, and the next pass. That is 62 writes and 61 sleeps a pass, as the
// door makes them, with the same bytes, each sleep ending at its moment on one
// timeline.
//
//   floor [TIMER-SLACK-NS [waits]]
//
// The first argument is the timer slack to run with (the door's own). Given
// "waits" it does nothing but 18 ms sleeps, the floor of the waits alone.
#define _GNU_SOURCE
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

static struct timespec due;  // when the next step is due, on one timeline

static void sleep_ms(long ms) {
  due.tv_nsec += ms * 1000 * 1000;
  if (due.tv_nsec >= 1000000000) {
    due.tv_nsec -= 1000000000;
    ++due.tv_sec;
  }
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL);
}

static int put(const char *bytes, size_t count) { return write(1, bytes, count) == (ssize_t)count; }

int main(int argc, char **argv) {
  static const char prompt[] = "Slap Any Key";
  // ESC[1;37;40m white on black, the prompt, ESC[12D back to its start,
  // ESC[1;34;40m blue for the frames.
  static const char start[] = "\033[1;37;40mSlap Any Key\033[12D\033[1;34;40m";
  static const char frames[] = "/-\\|";
  if (argc > 1) prctl(PR_SET_TIMERSLACK, strtoul(argv[1], NULL, 10));
  clock_gettime(CLOCK_MONOTONIC, &due);
  if (argc > 2 && strcmp(argv[2], "waits") == 0)
    for (;;) sleep_ms(18);
  for (;;) {
    if (!put(start, sizeof start - 1)) return 1;
    for (int character = 0; character < 12; ++character) {
      for (int frame = 0; frame < 4; ++frame) {
        sleep_ms(character > 0 && frame == 0 ? 36 : 18);
        // The frame, then ESC[1D one column back onto it.
        char step[5] = {frames[frame], 033, '[', '1', 'D'};
        if (!put(step, sizeof step)) return 1;
      }
      sleep_ms(18);
      if (!put(&prompt[character], 1)) return 1;
    }
    sleep_ms(18);
    if (!put("\033[12D", 5)) return 1;  // ESC[12D back to the prompt's start
  }
}
