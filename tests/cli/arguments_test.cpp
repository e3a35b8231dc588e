// corvane-cli's command lines: every command reads its options by one table, so a
// mistake is named the same way everywhere and --help lists every way of calling.
// None of these command lines gets as far as opening a file.
#include <gtest/gtest.h>

#include <string>

#include "support/run_cli.h"

namespace {

const std::string kRenderUsage =
    "; usage: corvane-cli render FILE OP [--time T] [--size WxH] [--camera X,Y,Z,YAW,PITCH] [--frames N] -o OUT.png\n";
const std::string kSongUsage = "; usage: corvane-cli song [--song FILE | --score FILE] [--blocks N] -o OUT.wav\n";

TEST(CliArguments, MistakesAreNamedWithTheFormsUsage) {
    struct Case {
        const char* args;
        std::string message;  // after "corvane-cli: "
    };
    const Case cases[] = {
        {"render p.opg op -o a.png --bogus", "unknown option '--bogus'" + kRenderUsage},
        {"render p.opg op -o", "-o needs a value" + kRenderUsage},
        {"render p.opg op -o ''", "-o needs a value" + kRenderUsage},
        {"render p.opg op -o a.png -o b.png", "-o is given twice" + kRenderUsage},
        {"render p.opg -o a.png", "expected FILE OP" + kRenderUsage},
        {"render p.opg op extra -o a.png", "unexpected argument 'extra'" + kRenderUsage},
        {"render p.opg op", "no output file (-o OUT.png)" + kRenderUsage},
        // Each kind of value at the edges of its range.
        {"render p.opg op --time -0.5 -o a.png", "--time needs seconds (a number from 0)" + kRenderUsage},
        {"render p.opg op --time 1e7 -o a.png", "--time needs seconds (a number from 0)" + kRenderUsage},
        {"render p.opg op --time 1x -o a.png", "--time needs seconds (a number from 0)" + kRenderUsage},
        {"render p.opg op --frames 100001 -o a.png", "--frames needs a count from 1 to 100000" + kRenderUsage},
        {"render p.opg op --frames 2.5 -o a.png", "--frames needs a count from 1 to 100000" + kRenderUsage},
        {"render p.opg op --size 8193x8 -o a.png", "--size needs WxH (1 to 8192 each)" + kRenderUsage},
        {"render p.opg op --camera 1,2,3,4 -o a.png", "--camera needs X,Y,Z,YAW,PITCH" + kRenderUsage},
        {"render p.opg op --camera 1,2,3,4,5,6 -o a.png", "--camera needs X,Y,Z,YAW,PITCH" + kRenderUsage},
        {"video p.opg op --seconds 0 -o a.mp4",
         "--seconds needs a length in seconds (more than 0, at most 3600); usage: corvane-cli video FILE OP "
         "--seconds S [--fps N] [--size WxH] [--time T] -o OUT.mp4\n"},
        {"video p.opg op -o a.mp4",
         "no length in seconds (--seconds S); usage: corvane-cli video FILE OP --seconds S [--fps N] [--size WxH] "
         "[--time T] -o OUT.mp4\n"},
        {"texture p.opg op --size 96x64 -o a.png",
         "--size needs WxH, sides powers of two from 64 to 1024; usage: corvane-cli texture FILE OP [--size WxH] "
         "-o OUT.tga|OUT.png\n"},
        {"script run --machine native,interp '()1'",
         "--machine needs interp or native; usage: corvane-cli script run [--engine] [--bytes] [--listing native] "
         "[--repeat N] [--machine interp|native] TEXT|@FILE|- [ARG...]\n"},
        // At most one of a "[A | B]" group; a form chosen by its option takes only its own.
        {"song --song a --score b -o c.wav", "--score and --song cannot be given together; give one" + kSongUsage},
        {"song --blocks 125953 -o c.wav", "--blocks needs a whole number from 1 to 125952" + kSongUsage},
        {"song --import a.mid --blocks 2 -o a.score",
         "unknown option '--blocks'; usage: corvane-cli song --import FILE.mid -o OUT.score\n"},
        {"project", "expected a verb; usage: corvane-cli project info FILE | project resave [--lossy] IN OUT\n"},
        {"project show a.opg",
         "unknown verb 'show'; usage: corvane-cli project info FILE | project resave [--lossy] IN OUT\n"},
        {"project resave a.opg", "expected IN OUT; usage: corvane-cli project resave [--lossy] IN OUT\n"},
        {"types all", "unexpected argument 'all'; usage: corvane-cli types\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(run_cli(c.args, out), 1) << c.args;
        EXPECT_EQ(out, "corvane-cli: " + c.message) << c.args;
    }
}

// After a form's plain arguments begin its further ones are taken as they are, so numbers
// may be negative; before them an option is an option.
TEST(CliArguments, ArgumentsAfterTheTextAreTakenAsGiven) {
    std::string out;
    EXPECT_EQ(run_cli("flt16 encode -2 0.5", out), 0) << out;
    EXPECT_EQ(out, "0x8800\n0x0200\n");
    EXPECT_EQ(run_cli("script run --repeat 2 '(A) A*2' -1.5", out), 0) << out;
    EXPECT_EQ(out, "-3\n-3\n");
    EXPECT_EQ(run_cli("script run '(A) A' --repeat", out), 1);
    EXPECT_EQ(out, "corvane-cli: bad argument '--repeat'\n");
}

TEST(CliArguments, HelpListsEveryFormWithItsOptions) {
    std::string out;
    ASSERT_EQ(run_cli("--help", out), 0) << out;
    for (const char* line : {
             "  corvane-cli script run [--engine] [--bytes] [--listing native] [--repeat N] [--machine interp|native] "
             "TEXT|@FILE|- [ARG...]\n",
             "  corvane-cli song --import FILE.mid -o OUT.score\n",
             "  corvane-cli project resave [--lossy] IN OUT\n",
             "  corvane-cli video FILE OP --seconds S [--fps N] [--size WxH] [--time T] -o OUT.mp4\n",
         })
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

}  // namespace
