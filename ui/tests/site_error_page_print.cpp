// Writes the web apps' error page, as the program draws it with the interface's tokens, for
// the browser test that checks it (tests/browser/site_error_page.test.mjs).
//   qm-site-error-page <address> <reason> <detail>
#include <iostream>

#include "qm/framework/site_error_page.h"
#include "qm/ui/page_tokens.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: qm-site-error-page <address> <reason> <detail>\n";
    return 2;
  }
  std::cout << qm::framework::site_error_page_html(argv[1], argv[2], argv[3],
                                                   qm::ui::page_tokens());
  return std::cout.good() ? 0 : 1;
}
