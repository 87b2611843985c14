/*
 * The floor: the least a program can do to show the same two screens. It
 * draws the title screen, waits for the space bar, draws the password screen,
 * takes a line unechoed and ends. No setting, no hash, no file.
 */
#include <termios.h>
#include <unistd.h>

static const char kTitle[] =
    "\x1b[40m\x1b[2J\x1b[?25l\x1b[3;29H\x1b[35mSCORE ERASING UTILITY"
    "\x1b[22;13H\x1b[97mPRESS THE SPACE BAR TO ERASE THE CURRENT SCORE LIST";
static const char kPassword[] =
    "\x1b[2J\x1b[4;19HEnter the correct password and press <RETURN>"
    "\x1b[5;17H\x1b[30m\x1b[?25h";
static const char kEnd[] = "\x1b[0m";

int main(void) {
  struct termios found, raw;
  tcgetattr(0, &found);
  raw = found;
  raw.c_lflag &= ~(ICANON | ECHO);
  raw.c_iflag &= ~ICRNL;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &raw);
  char key = 0;
  if (write(1, kTitle, sizeof kTitle - 1) < 0) return 2;
  while (read(0, &key, 1) == 1 && key != ' ') {
  }
  if (write(1, kPassword, sizeof kPassword - 1) < 0) return 2;
  while (read(0, &key, 1) == 1 && key != '\r' && key != '\n') {
  }
  if (write(1, kEnd, sizeof kEnd - 1) < 0) return 2;
  tcsetattr(0, TCSANOW, &found);
  return 0;
}
