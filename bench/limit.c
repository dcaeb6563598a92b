// The static limit of the door's start and answer: a program built and linked
// as the door is (fully static, by the same compiler and C library) that
// writes the door's bytes and does nothing else, the baseline that
// bench/bench.py holds the door's start, answer and peak memory beside.
//
//   limit QUESTION-FILE ANSWER-FILE
//
// It reads the question's bytes and writes them in one write, as the door
// writes its question once it has read its drop file; waits for one key on
// its standard input; then reads the answer's bytes (the door's, from the
// answer to its first spinner frame) and writes them in one write, as the
// door draws its screen from the files it reads after the key. Then it waits
// for another key and ends.
#include <fcntl.h>
#include <unistd.h>

static char bytes[64 * 1024];

// Writes the whole of a file to standard output in one write; 0 on failure.
static int copy(const char *path) {
  int file = open(path, O_RDONLY);
  if (file < 0) return 0;
  ssize_t count = read(file, bytes, sizeof bytes);
  close(file);
  return count > 0 && write(1, bytes, (size_t)count) == count;
}

static int key(void) {
  char byte;
  return read(0, &byte, 1) == 1;
}

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  if (!copy(argv[1]) || !key() || !copy(argv[2])) return 1;
  key();
  return 0;
}
