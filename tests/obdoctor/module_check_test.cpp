/*
 * Checks how a registered module file is recognised and judged. Head makes small images for
 * PeMachine, which reads the machine type out of the file's first bytes or gives nothing. The
 * judging tests need no file: they start from the facts of a good module, change them and look at
 * the verdict, fact and advice from JudgeModule. The same rules are then run for the 32-bit view,
 * where the wanted machine and some verdicts differ.
 */
#include "tools/obdoctor/module_check.h"

#include <gtest/gtest.h>

#include <vector>

namespace ob::doctor {
namespace {

// A PE head: "MZ", the signature's offset at 0x3C, "PE\0\0" and the machine field there.
std::vector<uint8_t> Head(uint16_t machine, uint32_t signatureAt = 0x80, size_t size = 512) {
    std::vector<uint8_t> b(size, 0);
    b[0] = 'M';
    b[1] = 'Z';
    // The offset is stored with its low byte first: 0x80 becomes 80 00 00 00.
    for (int i = 0; i < 4; ++i) {
        b[0x3C + i] = static_cast<uint8_t>(signatureAt >> (8 * i));
    }
    // The sum is taken in 64 bits, because 0xFFFFFFFF + 6 in 32 bits would wrap to 5 and pass the
    // test. Four signature bytes and two machine bytes must fit: 506 + 6 = 512 does, 507 + 6 = 513
    // does not, and then the head keeps its offset but has no signature. The signature's two zero
    // bytes come from the vector's fill.
    if (uint64_t{signatureAt} + 6 <= size) {
        b[signatureAt] = 'P';
        b[signatureAt + 1] = 'E';
        b[signatureAt + 4] = static_cast<uint8_t>(machine);
        b[signatureAt + 5] = static_cast<uint8_t>(machine >> 8);
    }
    return b;
}

TEST(PeMachine, ReadsTheMachineFieldOfAnImage) {
    EXPECT_EQ(PeMachine(Head(kMachineAmd64)), kMachineAmd64);
    EXPECT_EQ(PeMachine(Head(kMachineI386)), kMachineI386);
    // The signature's last byte and the machine field end exactly at the head's end.
    EXPECT_EQ(PeMachine(Head(kMachineAmd64, 506, 512)), kMachineAmd64);

    std::vector<uint8_t> notMz = Head(kMachineAmd64);
    notMz[0] = 'X';
    std::vector<uint8_t> notPe = Head(kMachineAmd64);
    // Head puts the signature at 0x80 by default, so 0x81 holds its 'E'.
    notPe[0x81] = 'X';
    const std::vector<std::vector<uint8_t>> refused = {
        {},
        std::vector<uint8_t>(0x3F, 0), // shorter than the DOS header's field
        notMz,
        notPe,
        Head(kMachineAmd64, 507, 512),        // the machine field passes the end
        Head(kMachineAmd64, 0xFFFFFFFF, 512), // no wrap of the offset
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_FALSE(PeMachine(refused[i])) << i;
    }
}

TEST(ModuleFile, VersionsAndMachines) {
    // Each 32-bit part holds two numbers, the high half first: 0x0004000B is 4 and 11. A second
    // part of 0 is left out of the text, while 0x00020001 adds ".2.1".
    const FileVersion v = FileVersionFromParts(0x0004000B, 0);
    EXPECT_EQ(FileVersionText(v), "4.11");
    EXPECT_TRUE(IsThisVersion(v));
    const FileVersion later = FileVersionFromParts(0x0004000C, 0x00020001);
    EXPECT_EQ(FileVersionText(later), "4.12.2.1");
    EXPECT_FALSE(IsThisVersion(later));
    EXPECT_EQ(MachineText(kMachineI386), "x86 (32-bit)");
    // An unknown machine is shown as four hex digits instead of being refused.
    EXPECT_EQ(MachineText(0x01C4), "machine 0x01C4");
}

// The baseline that must be judged Ok. Fields not set here keep their defaults, among them
// viewBits, which stands for the 64-bit view, so a test that changes one field sees the effect of
// that field alone.
ModuleFacts GoodModule() {
    ModuleFacts f;
    f.registered = true;
    f.path = "C:\\Program Files\\Ob\\ObAudioCapture64.ax";
    f.fileExists = true;
    f.fileReadable = true;
    f.machine = kMachineAmd64;
    f.version = FileVersionFromParts(0x0004000B, 0);
    return f;
}

TEST(JudgeModule, GoodModuleIsOk) {
    const CheckLine l = JudgeModule(GoodModule());
    EXPECT_EQ(l.verdict, Verdict::Ok);
    EXPECT_EQ(l.fact, "registered as C:\\Program Files\\Ob\\ObAudioCapture64.ax (the file exists, "
                      "x64 (64-bit), version 4.11)");
    EXPECT_EQ(l.advice, "");
}

TEST(JudgeModule, EachFaultHasItsVerdictFactAndAdvice) {
    struct Case {
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(ModuleFacts&);
        Verdict verdict;
        const char* fact;
        const char* advice;
    };
    const Case cases[] = {
        {[](ModuleFacts& f) { f = ModuleFacts{}; }, Verdict::Fail, "not registered",
         "run install.cmd as administrator"},
        {[](ModuleFacts& f) { f.fileExists = false; }, Verdict::Fail,
         "but that file does not exist", "moved or deleted after it was registered"},
        {[](ModuleFacts& f) { f.fileReadable = false; }, Verdict::Fail, "cannot be read",
         "right to read"},
        {[](ModuleFacts& f) { f.machine.reset(); }, Verdict::Fail, "not a Windows module",
         "from the package"},
        {[](ModuleFacts& f) { f.machine = kMachineI386; }, Verdict::Fail,
         "x86 (32-bit)): 64-bit applications cannot load it", "install the 64-bit module"},
        {[](ModuleFacts& f) { f.version = FileVersionFromParts(0x00040009, 0); }, Verdict::Warn,
         "version 4.9); this obdoctor belongs to version 4.11", "from the same package"},
        {[](ModuleFacts& f) { f.version.reset(); }, Verdict::Warn, "no version)",
         "from the package"},
        {[](ModuleFacts& f) { f.classesElsewhere = 2; }, Verdict::Warn,
         "2 of its other 4 classes name another file or none", "register the module again"},
    };
    for (const Case& c : cases) {
        // Built anew for every row, so that no change carries over into the next one.
        ModuleFacts f = GoodModule();
        c.change(f);
        const CheckLine l = JudgeModule(f);
        EXPECT_EQ(l.verdict, c.verdict) << c.fact;
        EXPECT_NE(l.fact.find(c.fact), std::string::npos) << l.fact;
        EXPECT_NE(l.advice.find(c.advice), std::string::npos) << l.advice;
    }
}

// The 32-bit view: its module is 32-bit, and 32-bit applications alone need it.
TEST(JudgeModule, TheThirtyTwoBitViewWantsTheThirtyTwoBitModule) {
    ModuleFacts good = GoodModule();
    good.viewBits = 32;
    good.path = "C:\\Program Files\\Ob\\ObAudioCapture32.ax";
    good.machine = kMachineI386;
    const CheckLine ok = JudgeModule(good);
    EXPECT_EQ(ok.name, "module32");
    EXPECT_EQ(ok.verdict, Verdict::Ok) << ok.fact;
    EXPECT_NE(ok.fact.find("x86 (32-bit), version 4.11)"), std::string::npos) << ok.fact;

    // The path still names the 32-bit file here, so the Fail must come from the machine read from
    // the file, not from its name.
    ModuleFacts wrong = good;
    wrong.machine = kMachineAmd64;
    const CheckLine l = JudgeModule(wrong);
    EXPECT_EQ(l.verdict, Verdict::Fail);
    EXPECT_NE(l.fact.find("32-bit applications cannot load it"), std::string::npos) << l.fact;
    EXPECT_NE(l.advice.find("install the 32-bit module ObAudioCapture32.ax"), std::string::npos);

    ModuleFacts missing;
    missing.viewBits = 32;
    const CheckLine none = JudgeModule(missing);
    // An unregistered module is a Warn in this view but a Fail in the 64-bit one, as only 32-bit
    // applications lose their lines.
    EXPECT_EQ(none.verdict, Verdict::Warn);
    EXPECT_NE(none.fact.find("32-bit applications see no line"), std::string::npos) << none.fact;
    EXPECT_NE(none.advice.find("install ObAudioCapture32.ax"), std::string::npos);
}

} // namespace
} // namespace ob::doctor
