// WAV files through the service: mono, stereo and extensible files loaded by name from a
// folder, and every kind of bad file reported by path and reason without touching the clip.
#include "platform/audio/wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio_helpers.h"

namespace pf {
namespace {

namespace fs = std::filesystem;

// Builds WAV files byte by byte, writes them to a temporary folder and checks what the audio
// service makes of them. A WavSpec says what a file claims to be, WavBytes turns it into chunks
// with the two little-endian writers, and WriteFile puts the bytes on disk. One test loads a
// folder of good files over a clip that is already playing. The other sends a series of bad files
// at an existing clip and expects an error for each and an unchanged clip length.
void Put16(std::string& s, int v) { s += char(v & 0xff), s += char((v >> 8) & 0xff); }
// The low half goes first, so 0x00010002 is written as the bytes 02 00 01 00.
void Put32(std::string& s, uint32_t v) { Put16(s, int(v & 0xffff)), Put16(s, int(v >> 16)); }

// The defaults make a valid 16-bit mono file, so a test changes only the field it is about. The
// samples are written as 16-bit values whatever bits says; a different bits value changes the
// header alone.
struct WavSpec {
    int tag = 1, channels = 1, rate = 8000, bits = 16;
    std::vector<int16_t> samples = {1000, -1000, 2000, -2000};
    bool extensible = false;
};

std::string WavBytes(const WavSpec& w) {
    std::string fmt;
    // An extensible file carries 0xFFFE here and moves its real format tag into the extension
    // below.
    Put16(fmt, w.extensible ? 0xFFFE : w.tag);
    Put16(fmt, w.channels);
    Put32(fmt, w.rate);
    // Bytes per second: 8000 * 1 * 16 / 8 = 16000 for the defaults. The division comes last so
    // that nothing is lost to rounding.
    Put32(fmt, w.rate * w.channels * w.bits / 8);
    Put16(fmt, w.channels * w.bits / 8);
    Put16(fmt, w.bits);
    if (w.extensible) {
        // The extension is 22 bytes long: 2 for the valid bits, 4 for the channel mask and 16 for
        // the sub-format.
        Put16(fmt, 22), Put16(fmt, w.bits), Put32(fmt, 0);
        // The format tag and 14 fixed bytes make up the 16-byte sub-format. The length is passed
        // because the literal starts with a zero byte, which would otherwise end it at once.
        Put16(fmt, w.tag),
            fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string data;
    for (int16_t s : w.samples) Put16(data, s);
    std::string body = "WAVEfmt ";
    Put32(body, uint32_t(fmt.size()));
    body += fmt + "LIST";  // a chunk to skip, odd-sized with its pad byte
    Put32(body, 3);
    // The chunk size says 3, but 4 bytes follow: the pad byte is not counted, and a reader that
    // forgets it looks for the next chunk one byte early.
    body += std::string("abc\0", 4) + "data";
    Put32(body, uint32_t(data.size()));
    body += data;
    std::string riff = "RIFF";
    // The RIFF size counts from "WAVE" onwards, without the 8 bytes of the tag and the size
    // itself.
    Put32(riff, uint32_t(body.size()));
    return riff + body;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends and
    // can be loaded straight after.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(AudioWav, FolderLoadsMonoStereoAndExtensibleAndReplacesByName) {
    auto audio = Silent();
    fs::path dir = TempDir("folder");
    WavSpec stereo;
    stereo.channels = 2;
    stereo.rate = 4;  // four samples, two frames: half a second
    WavSpec extensible;
    extensible.extensible = true;
    WriteFile(dir / "Tap.wav", WavBytes(WavSpec{}));
    // The upper-case extension must be accepted too, as the count of 3 below includes this file.
    WriteFile(dir / "Wide.WAV", WavBytes(stereo));
    WriteFile(dir / "Ext.wav", WavBytes(extensible));
    // A file of another type is passed over without an error and without being counted.
    WriteFile(dir / "notes.txt", "not a sound");

    // Tap exists and has been started before the folder is loaded, so the load must replace its
    // samples under the same id and stop the voice.
    ClipId tap = LoadTestClip(*audio, "Tap", 0.5f);
    SourceId source = audio->CreateSource();
    audio->PlayOneShot(source, tap);
    std::string errors;
    EXPECT_EQ(audio->LoadFolder(dir.string(), &errors), 3);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(audio->FindClip("Tap"), tap);
    EXPECT_FALSE(audio->IsPlaying(source)) << "a voice kept playing replaced samples";
    EXPECT_FLOAT_EQ(audio->ClipLength(tap), 4 / 8000.0f);
    std::vector<int16_t> expected = WavSpec{}.samples;
    auto samples = audio->ClipSamples(tap);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), expected.begin(), expected.end()));
    ClipId wide = audio->FindClip("Wide");
    EXPECT_EQ(audio->ClipChannels(wide), 2);
    EXPECT_FLOAT_EQ(audio->ClipLength(wide), 0.5f);
    EXPECT_FLOAT_EQ(audio->ClipLength(audio->FindClip("Ext")), 4 / 8000.0f);
    fs::remove_all(dir);
}

TEST(AudioWav, BadFilesAreReportedAndKeepTheClip) {
    auto audio = Silent();
    fs::path dir = TempDir("bad");
    WavSpec w8, w24, three, floats, zeroRate, empty;
    w8.bits = 8, w24.bits = 24, three.channels = 3, floats.tag = 3, floats.bits = 32;
    zeroRate.rate = 0, empty.samples = {};
    std::string good = WavBytes(WavSpec{});
    // The data chunk still claims 8 bytes, but only 5 are left.
    std::string truncated = good.substr(0, good.size() - 3);
    // The cut falls just before the data chunk, so the format and LIST chunks stay whole.
    std::string noData = good.substr(0, good.find("data"));
    struct Case {
        const char* file;
        std::string bytes;
        const char* problem;
    };
    Case cases[] = {
        {"text.wav", "hello, not a sound at all", "not a RIFF/WAVE file"},
        {"8bit.wav", WavBytes(w8), "8-bit samples"},
        {"24bit.wav", WavBytes(w24), "24-bit samples"},
        {"three.wav", WavBytes(three), "3 channels"},
        {"float.wav", WavBytes(floats), "sample format 3"},
        {"rate.wav", WavBytes(zeroRate), "sample rate 0"},
        {"empty.wav", WavBytes(empty), "no samples"},
        {"cut.wav", truncated, "chunk 'data' runs past the end"},
        {"nodata.wav", noData, "no data chunk"},
    };
    LoadTestClip(*audio, "Tap", 0.5f);
    float before = audio->ClipLength(audio->FindClip("Tap"));
    // Every bad file is loaded under the name of the existing clip, so a load that changed the
    // clip before it failed could show in the length check after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::path path = dir / c.file;
        WriteFile(path, c.bytes);
        std::string error;
        EXPECT_FALSE(audio->LoadWav("Tap", path.string(), &error));
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(audio->LoadWav("Tap", (dir / "missing.wav").string(), &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    EXPECT_EQ(audio->ClipLength(audio->FindClip("Tap")), before);

    std::string errors;
    // The folder holds just the files written by the loop, since missing.wav was never created.
    // Each must add one line to the errors.
    EXPECT_EQ(audio->LoadFolder(dir.string(), &errors), 0);
    EXPECT_EQ(size_t(std::count(errors.begin(), errors.end(), '\n')), std::size(cases));
    EXPECT_EQ(audio->LoadFolder((dir / "nowhere").string(), &errors), 0);
    EXPECT_NE(errors.find("cannot list"), std::string::npos) << errors;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pf
