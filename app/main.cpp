// Entry point of Hollyvane Christmas.
#include "app/startup.h"
#include "platform/text.h"

int main(int argc, char** argv)
{
    platform::SetCommandLine(platform::JoinArguments(argc, argv));
    app::Start();
}
