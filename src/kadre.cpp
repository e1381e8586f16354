// The program entry: install the real terminal and run the editor.
#include "command/main.h"

void term_install_unix();

int main(int argc, char **argv)
{
    term_install_unix();
    return kadre_main(argc, argv);
}
