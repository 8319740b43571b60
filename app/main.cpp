// lentiva [left [right]]: the stereo photo editor.
#include "app/program.h"

int main(int argc, char* argv[]) { return lentiva::LentivaMain(argc, argv); }
