// lentiva-make-help <file>: writes the help page, made from the command table.
#include <cstdio>
#include <string>

#include "platform/safe_file.h"
#include "shell/system/tool_commands.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  std::string html = lentiva::HelpPageHtml();
  lentiva::platform::SafeFileWriter writer(argv[1], lentiva::platform::Existing::Agreed);
  return writer.Open() && writer.Write(html.data(), html.size()) && writer.Commit() ? 0 : 1;
}
