// Loading this library waits inside the dynamic loader until the program that loads it lets it go.
extern "C" void LoaderHeld();

namespace
{
[[gnu::constructor]] void HoldTheLoader()
{
    LoaderHeld();
}
} // namespace
