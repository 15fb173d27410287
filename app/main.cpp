// Entry point of Hollyvane Christmas.
#include "app/startup.h"
#include "platform/text.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The Windows-style switch is read from the command line as one text; a
    // Unix host's options from the arguments just as they came.
    platform::SetCommandLine(platform::JoinArguments(argc, argv));
    app::Start(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));
}
