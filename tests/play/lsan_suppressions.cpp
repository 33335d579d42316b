// libvorbisfile 1.3.7 loses the list of stream serial numbers it collects
// when it fails to open an Ogg file that is not Vorbis (8 bytes a stream).
// The decoding thread asks it once per such file; LeakSanitizer is told to
// look away from that library only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}
