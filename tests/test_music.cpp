/*
 * Feeds the sound player different versions of media/sound.ini and checks which notes reach the
 * simulated tone output, with their pitch, volume and length. A typical test writes the file,
 * starts a sound with MUSIC_Play or MUSIC_Beep, runs the simulated clock until the output falls
 * silent and compares the notes added since the start. The file has to be written before the sound
 * starts, because it is read again at each MUSIC_Play. The note list and the console text outlive
 * a single sound, so the helpers remember where the list stood, and tests clear the console before
 * they look for an error line.
 */
#include "sim_fixture.h"
#include "music.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compared with the whole console text, so a second message or a repeated one fails a test too.
const char *const ERROR_LINE = "ERROR: Could not read media/sound.ini\n";

// One note as the tone output received it. A frequency of 0 is a pause, and the volume is a
// percentage.
struct Tone {
    unsigned freq, volume, ms;
    bool operator==(const Tone &o) const {
        return freq == o.freq && volume == o.volume && ms == o.ms;
    }
};

// Lets a failed comparison print readable notes instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Tone &t) {
    return os << "{" << t.freq << " Hz, " << t.volume << " %, " << t.ms << " ms}";
}

// Finds the shipped file from the place of this source file, two levels up from it, so the source
// tree has to be there when the test runs. If the file cannot be opened the result is empty, which
// is why callers first assert that it is not.
std::string shipped_sound_file() {
    std::filesystem::path path = std::filesystem::path(__FILE__).parent_path().parent_path() /
                                 "filesystem/zarn8/media/sound.ini";
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Sound : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::MakeFileSystem();
        FS_Mount(NULL, NULL);
        // Drops whatever the setup printed, so that tests can expect an empty console.
        sim::ClearConsole();
        // 10 is full volume, so a section without a volume line plays at 100 %.
        Transmitter.volume = 10;
    }
    void SoundFile(const std::string &text) { sim::WriteFile("media/sound.ini", text); }
    // Plays and lets the sequence run out; returns the notes it handed to the tone output.
    std::vector<Tone> Play(enum Music music) {
        size_t before = sim::Notes().size();
        MUSIC_Play(music);
        return RunOut(before);
    }
    std::vector<Tone> Beep(const char *note, u16 duration, u16 interval, u8 count) {
        size_t before = sim::Notes().size();
        MUSIC_Beep(note, duration, interval, count);
        return RunOut(before);
    }
    // Waits at most 300 x 100 ms = 30 s of simulated time, so a tune that never ends fails the
    // check instead of hanging the test. Only notes from index before onwards are returned, since
    // the list still holds those of earlier sounds.
    std::vector<Tone> RunOut(size_t before) {
        for (int i = 0; i < 300 && sim::SoundPlaying(); i++)
            sim::Advance(100);
        EXPECT_FALSE(sim::SoundPlaying());
        std::vector<Tone> out;
        const auto &notes = sim::Notes();
        for (size_t i = before; i < notes.size(); i++) {
            out.push_back({notes[i].freq, notes[i].volume, notes[i].duration_ms});
        }
        return out;
    }
};

TEST_F(Sound, SectionPlaysItsNotesInOrderWithTheirTimes) {
    // The neighbouring sections use other notes, so reading past either end of [saving] would show
    // up in the result.
    SoundFile("[startup]\nc0=100\n[saving]\nc1=100\nxx=50\nc1=100\n[shutdown]\nb4=100\n");
    u32 start = sim::Now();
    std::vector<Tone> tones = Play(MUSIC_SAVING);
    EXPECT_EQ(tones, (std::vector<Tone>{{523, 100, 100}, {0, 0, 50}, {523, 100, 100}}));
    const auto &notes = sim::Notes();
    ASSERT_EQ(notes.size(), 3u);
    // The first note starts at once, without waiting for a timer tick; the others follow at the
    // summed lengths, 100 and 100 + 50 = 150 ms.
    EXPECT_EQ(notes[0].ms, start);
    EXPECT_EQ(notes[1].ms, start + 100);
    EXPECT_EQ(notes[2].ms, start + 150);
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(Sound, NoteNamesMapToEqualTemperedFrequencies) {
    struct Case {
        const char *name;
        unsigned freq;
    };
    // An x after the letter raises the note by a half step, and the octave number changes at c: c1
    // lies three half steps above a0, 440 x 2^(3/12) = 523. A name without a number belongs to the
    // octave below c0. The name xx is a valid pause, so it still gives one note.
    const Case cases[] = {
        {"a", 220},  {"ax", 233},  {"b", 247},   {"c0", 262},   {"a0", 440},
        {"c1", 523}, {"fx1", 740}, {"d2", 1175}, {"gx3", 3322}, {"b4", 7902},
        {"C1", 523}, {"Ax0", 466}, {"xx", 0},
    };
    for (const Case &c : cases) {
        SoundFile(std::string("[volume]\n") + c.name + "=100\n");
        std::vector<Tone> tones = Play(MUSIC_VOLUME);
        ASSERT_EQ(tones.size(), 1u) << c.name;
        EXPECT_EQ(tones[0].freq, c.freq) << c.name;
    }
}

TEST_F(Sound, VolumeIsTheSectionShareOfTheTransmitterVolume) {
    struct Case {
        u8 tx_volume;
        const char *section_volume; // nullptr: no volume line
        unsigned expected;
    };
    // The transmitter volume counts in tenths and the section volume in percent: 5 with "80" gives
    // 50 % x 80 % = 40. Values outside the range are limited, so "250" acts as 100, "-20" as 0 and
    // a transmitter volume of 200 as 10.
    const Case cases[] = {
        {5, "80", 40},    {0, "80", 0},     {0, nullptr, 0}, {10, nullptr, 100},
        {7, nullptr, 70}, {10, "250", 100}, {4, "-20", 0},   {200, nullptr, 100},
    };
    for (const Case &c : cases) {
        Transmitter.volume = c.tx_volume;
        std::string text = "[alarm1]\n";
        if (c.section_volume) text += std::string("volume=") + c.section_volume + "\n";
        SoundFile(text + "a0=100\n");
        std::vector<Tone> tones = Play(MUSIC_ALARM1);
        // A volume of 0 still yields a note, played silently for its time.
        ASSERT_EQ(tones.size(), 1u);
        EXPECT_EQ(tones[0].volume, c.expected) << "tx " << (int)c.tx_volume << " section "
                                               << (c.section_volume ? c.section_volume : "-");
    }
}

TEST_F(Sound, LengthsCountInStepsOf10msAndEmptyNotesAreSkipped) {
    SoundFile("[timer_warning]\n"
              "c1=105\n"
              "d1=5\n" // shorter than a step: dropped, the tune goes on
              "e1=0\n"
              "f1=99999999999999999999\n"
              "g1=-40\n"
              "a1=2559\n"
              "zz=100\n" // not a note
              "\n"
              "[alarm2]\nb1=100\n");
    // 105 ms is cut to 10 steps, so 100 ms. A note holds at most 255 steps: 2559 ms gives exactly
    // 255, and the number too large to convert is limited to the same 2550 ms. Negative lengths
    // are dropped like zero.
    std::vector<Tone> tones = Play(MUSIC_TIMER_WARNING);
    EXPECT_EQ(tones, (std::vector<Tone>{{523, 100, 100}, {698, 100, 2550}, {880, 100, 2550}}));
}

TEST_F(Sound, TuneStartingWithAnEmptyNoteStillPlays) {
    SoundFile("[done_binding]\nc1=0\nd1=100\n");
    // The skipped note must not be taken for the end of the sequence, which would leave the tune
    // silent.
    EXPECT_EQ(Play(MUSIC_DONE_BINDING), (std::vector<Tone>{{587, 100, 100}}));
}

TEST_F(Sound, SectionsAndKeysIgnoreCase) {
    SoundFile("[Batt_Alarm]\nVOLUME=50\nE1=200\n");
    EXPECT_EQ(Play(MUSIC_BATT_ALARM), (std::vector<Tone>{{659, 50, 200}}));
}

TEST_F(Sound, LongSectionPlaysItsFirst100Notes) {
    std::string text = "[telem_alarm6]\n";
    // The notes past the limit have another pitch, so keeping the wrong hundred would be noticed.
    // 10 ms is the shortest length that is not dropped.
    for (int i = 0; i < 120; i++)
        text += i < 100 ? "c1=10\n" : "d1=10\n";
    SoundFile(text);
    std::vector<Tone> tones = Play(MUSIC_TELEMALARM6);
    ASSERT_EQ(tones.size(), 100u);
    for (const Tone &t : tones)
        EXPECT_EQ(t.freq, 523u);
}

TEST_F(Sound, MissingSectionIsSilentAndQuiet) {
    SoundFile("[startup]\nc1=100\n");
    // The file itself is sound, so a section that is absent counts as a choice of silence and not
    // as an error.
    EXPECT_TRUE(Play(MUSIC_MAXLEN).empty());
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(Sound, MissingOrMalformedFileReportsAndPlaysNothing) {
    // In both malformed files the wanted section is complete before the bad line. Notes already
    // read must be thrown away when the rest of the file fails.
    const char *const files[] = {
        nullptr, // no file at all
        "[saving]\nc1=100\n[broken\n",
        "[saving]\nc1=100\njust words\n",
    };
    for (const char *file : files) {
        std::filesystem::remove("media/sound.ini"); // the root is the working directory
        if (file) SoundFile(file);
        sim::ClearConsole();
        EXPECT_TRUE(Play(MUSIC_SAVING).empty()) << (file ? file : "no file");
        EXPECT_EQ(sim::Console(), ERROR_LINE) << (file ? file : "no file");
    }
}

TEST_F(Sound, NewSoundCutsOffTheOneThatPlays) {
    SoundFile("[startup]\nc1=300\nd1=300\ne1=300\n[key_pressing]\nc3=20\n");
    size_t before = sim::Notes().size();
    MUSIC_Play(MUSIC_STARTUP);
    sim::Advance(100);
    MUSIC_Play(MUSIC_KEY_PRESSING);
    std::vector<Tone> tones = RunOut(before);
    // The first note is recorded with its full 300 ms although it was cut after 100, because the
    // list holds what was handed over and not how long it sounded. The two later notes of the old
    // tune never appear.
    EXPECT_EQ(tones, (std::vector<Tone>{{523, 100, 300}, {2093, 100, 20}}));

    // A failed start leaves silence rather than the rest of the old tune.
    MUSIC_Play(MUSIC_STARTUP);
    sim::Advance(100);
    MUSIC_Play(MUSIC_ALARM4); // not in the file
    EXPECT_FALSE(sim::SoundPlaying());
}

TEST_F(Sound, BeepPlaysEqualBeepsWithPauses) {
    // Each beep is followed by its pause, the last one included, so 3 beeps make 6 notes.
    EXPECT_EQ(Beep("d2", 100, 100, 3), (std::vector<Tone>{{1175, 100, 100},
                                                          {0, 0, 100},
                                                          {1175, 100, 100},
                                                          {0, 0, 100},
                                                          {1175, 100, 100},
                                                          {0, 0, 100}}));
    EXPECT_EQ(Beep("D2", 100, 100, 1), (std::vector<Tone>{{1175, 100, 100}, {0, 0, 100}}));
    // An unknown name and a null pointer both give a silent note of the asked length, so the
    // timing stays the same.
    EXPECT_EQ(Beep("h9", 50, 50, 1), (std::vector<Tone>{{0, 0, 50}, {0, 0, 50}}));
    EXPECT_EQ(Beep(nullptr, 50, 50, 1), (std::vector<Tone>{{0, 0, 50}, {0, 0, 50}}));
}

TEST_F(Sound, BeepEdgeCounts) {
    EXPECT_TRUE(Beep("c1", 100, 100, 0).empty());
    // The 50 beeps with their pauses fill the 100 notes a sequence can hold.
    EXPECT_EQ(Beep("c1", 10, 10, 255).size(), 100u); // capped at 50 beeps
    // Without pauses the beeps run together, but all of them sound.
    EXPECT_EQ(Beep("c1", 100, 0, 3),
              (std::vector<Tone>{{523, 100, 100}, {523, 100, 100}, {523, 100, 100}}));
    // A length beyond 255 steps of 10 ms is limited to 2550 ms.
    EXPECT_EQ(Beep("c1", 60000, 0, 1), (std::vector<Tone>{{523, 100, 2550}}));
    Transmitter.volume = 3;
    EXPECT_EQ(Beep("a0", 100, 10, 1), (std::vector<Tone>{{440, 30, 100}, {0, 0, 10}}));
}

TEST_F(Sound, BeepWithCountZeroLeavesThePlayingTuneAlone) {
    SoundFile("[startup]\nc1=100\nd1=100\n");
    size_t before = sim::Notes().size();
    MUSIC_Play(MUSIC_STARTUP);
    sim::Advance(50);
    MUSIC_Beep("e1", 100, 100, 0);
    // Both notes arrive complete, so a count of zero has to be turned away before the running tune
    // is stopped.
    EXPECT_EQ(RunOut(before), (std::vector<Tone>{{523, 100, 100}, {587, 100, 100}}));
}

TEST_F(Sound, EventOutsideTheTableIsIgnored) {
    SoundFile("[startup]\nc1=100\n");
    // MUSIC_TOTAL is one past the last event, the first number without an entry.
    EXPECT_TRUE(Play((enum Music)MUSIC_TOTAL).empty());
    EXPECT_EQ(sim::Console(), "");
}

// Whatever the file holds, reading it ends: clean, or with the error line, and never more
// than the 100 notes a sequence holds.
void ExpectSurvives(const std::string &text, const char *what) {
    sim::WriteFile("media/sound.ini", text);
    for (int music = 0; music < MUSIC_TOTAL; music++) {
        sim::ClearConsole();
        size_t before = sim::Notes().size();
        MUSIC_Play((enum Music)music);
        // Unlike RunOut this does not demand silence at the end: 100 notes of up to 2550 ms can
        // last 255 s, far beyond the 30 s waited here. The next MUSIC_Play cuts off what is left.
        for (int i = 0; i < 300 && sim::SoundPlaying(); i++)
            sim::Advance(100);
        std::string console = sim::Console();
        EXPECT_TRUE(console.empty() || console == ERROR_LINE) << what << ": " << console;
        EXPECT_LE(sim::Notes().size() - before, 100u) << what;
    }
}

TEST_F(Sound, RandomBytesAreSurvived) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; round++) {
        std::string text(1 + rng() % 4000, '\0');
        for (char &c : text)
            c = (char)(rng() & 0xFF);
        if (round % 2) text = "[saving]\n" + text; // inside a section the handler sees it
        ExpectSurvives(text, "random bytes");
    }
}

TEST_F(Sound, OverlongLinesAreReported) {
    // A value, a key and a section name are each made too long in turn. Good notes follow on the
    // next line, and they must not play either.
    const std::string lines[] = {
        "c1=" + std::string(5000, '1'),
        std::string(3000, 'c') + "=100",
        "[" + std::string(1000, 's') + "]",
    };
    for (const std::string &line : lines) {
        SoundFile("[saving]\n" + line + "\nc1=100\n");
        sim::ClearConsole();
        EXPECT_TRUE(Play(MUSIC_SAVING).empty());
        EXPECT_EQ(sim::Console(), ERROR_LINE) << line.substr(0, 20);
    }
    // The rest of an overlong comment is still a comment.
    SoundFile("[saving]\nc1=100 ;" + std::string(4000, ';') + "\nd1=100\n");
    sim::ClearConsole();
    EXPECT_EQ(Play(MUSIC_SAVING), (std::vector<Tone>{{523, 100, 100}, {587, 100, 100}}));
    EXPECT_EQ(sim::Console(), "");
}

TEST_F(Sound, ShippedFileCutShortIsSurvived) {
    std::string text = shipped_sound_file();
    ASSERT_FALSE(text.empty());
    // Steps of 7 bytes put the cuts at varied places in the lines while keeping the number of runs
    // down. The first cut leaves an empty file.
    for (size_t cut = 0; cut < text.size(); cut += 7) {
        ExpectSurvives(text.substr(0, cut), "cut");
    }
    // Cut inside a section name the file is malformed.
    size_t header = text.find("[saving]");
    ASSERT_NE(header, std::string::npos);
    // Leaves "[sav" as the last line, a section name without its closing bracket.
    SoundFile(text.substr(0, header + 4));
    sim::ClearConsole();
    MUSIC_Play(MUSIC_SAVING);
    EXPECT_EQ(sim::Console(), ERROR_LINE);
}

TEST_F(Sound, ShippedFileHasASoundForEveryEvent) {
    std::string text = shipped_sound_file();
    ASSERT_FALSE(text.empty());
    SoundFile(text);
    // Filled in event order, so an event number serves as the index further down.
    std::vector<std::vector<Tone>> sounds;
    for (int music = 0; music < MUSIC_TOTAL; music++) {
        sounds.push_back(Play((enum Music)music));
        EXPECT_FALSE(sounds.back().empty()) << "event " << music;
        for (const Tone &t : sounds.back()) {
            // Pauses have neither pitch nor volume to check.
            if (t.freq == 0) continue;
            EXPECT_GE(t.freq, 220u) << "event " << music;
            EXPECT_GT(t.volume, 0u) << "event " << music;
        }
    }
    EXPECT_EQ(sim::Console(), "");

    // The shutdown tune ends within the 700 ms the transmitter waits for it.
    unsigned shutdown_ms = 0;
    for (const Tone &t : sounds[MUSIC_SHUTDOWN])
        shutdown_ms += t.ms;
    EXPECT_LE(shutdown_ms, 700u);

    // Each alarm can be told apart from the others.
    const int alarms[] = {MUSIC_ALARM1,      MUSIC_ALARM2,      MUSIC_ALARM3,
                          MUSIC_ALARM4,      MUSIC_BATT_ALARM,  MUSIC_TIMER_WARNING,
                          MUSIC_TELEMALARM1, MUSIC_TELEMALARM2, MUSIC_TELEMALARM3,
                          MUSIC_TELEMALARM4, MUSIC_TELEMALARM5, MUSIC_TELEMALARM6};
    std::set<std::vector<std::pair<unsigned, unsigned>>> distinct;
    for (int a : alarms) {
        // The volume is left out on purpose: two alarms that differ only in loudness count as the
        // same. The set drops equal shapes, so its size reaches the number of alarms only if all
        // of them differ.
        std::vector<std::pair<unsigned, unsigned>> shape;
        for (const Tone &t : sounds[a])
            shape.push_back({t.freq, t.ms});
        distinct.insert(shape);
    }
    EXPECT_EQ(distinct.size(), ARRAY_SIZE(alarms));
}

} // namespace
