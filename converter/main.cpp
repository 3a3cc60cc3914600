// Trandle: converts a RAMSIS export into a Cal3D character (see Converter.h).
#include <Trandle/Converter.h>

#include <Kelvo/Paths.h>

int main(int argc, char* argv[])
{
   Kelvo::SetGlobalPaths();
   return Trandle::Convert(std::vector<std::string>(argv + 1, argv + argc));
}
