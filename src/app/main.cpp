/*
 * Passes the command line through platform::arguments to runProgram, whose result becomes the exit
 * code.
 */
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  return pagelet::runProgram(pagelet::platform::arguments(argc, argv));
}
