// Prints the script the shell injects into its page, for the script's own tests.
#include "platform/bridge_script.h"

#include <iostream>

int main() {
    std::cout << mirovela::platform::bridge_script("test-secret");
}
