// Entry point of Hollyvane Christmas.
#include "app/startup.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The arguments just as they came, without the program's name.
    app::Start(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));
}
