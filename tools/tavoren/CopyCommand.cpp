// tavoren copy DECLARATIONS FILE --from DRIVER[:OWNER] --to DRIVER[:OWNER]
//     [--batch N] [--key K] [--limit N] [--resume]
// copies every record of a declared file, MEMOs and BLOBs with it, from one
// store to another in key order, one transaction per batch. A failure rolls
// back only the open batch; an interrupt (Ctrl-C) commits what the open batch
// holds. The committed batches stay, and `--resume` continues after the
// target's last record in the same order.
// The progress bar is drawn on a terminal only; the summary gives records,
// seconds and records per second, and the counts of both stores.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>

#include "bridge/CLegacyEvaluate.h"
#include "platform/ErrData.h"
#include "tools/tavoren/Commands.h"
#include "tools/tavoren/EngineRun.h"
#include "tools/tavoren/KeyOrder.h"
#include "tools/tavoren/RecordValues.h"
#include "tools/tavoren/StoredFile.h"

namespace TavorenTool {

namespace {

using Tavoren::CDescribedFile;

constexpr std::int32_t kTransactionWaitSeconds = 30;

volatile std::sig_atomic_t g_interrupted = 0;

struct CopyOptions {
    DeclaredFileOptions file;
    std::string sFrom;
    std::string sTo;
    std::string sFromName;
    std::string sToName;
    std::string sFromOwnerEnv;
    std::string sToOwnerEnv;
    std::string sKey;
    std::int64_t nBatch = 1000;
    std::int64_t nLimit = 0;
    bool bResume = false;
};

// Ctrl-C (SIGINT) and a plain kill (SIGTERM) end the copy at the next
// record, not the process.
class InterruptGuard {
public:
    InterruptGuard()
        : m_previousInt(std::signal(SIGINT, Interrupt)),
          m_previousTerm(std::signal(SIGTERM, Interrupt)) {}
    ~InterruptGuard() {
        std::signal(SIGINT, m_previousInt);
        std::signal(SIGTERM, m_previousTerm);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    static void Interrupt(int) { g_interrupted = 1; }

    void (*m_previousInt)(int);
    void (*m_previousTerm)(int);
};

// One line redrawn on a terminal; nothing at all in a log or a pipe.
class Progress {
public:
    explicit Progress(std::int64_t total) : m_total(total), m_bDraw(isatty(STDERR_FILENO) == 1) {}
    void Show(std::int64_t done) {
        if (!m_bDraw) return;
        const int percent =
            m_total <= 0 ? 100
                         : static_cast<int>(std::min<std::int64_t>(done * 100 / m_total, 100));
        if (percent == m_shown) return;
        m_shown = percent;
        std::fprintf(stderr, "\r  copying [%-40s] %3d%%  %lld/%lld",
                     std::string(static_cast<std::size_t>(percent * 40 / 100), '#').c_str(),
                     percent, static_cast<long long>(done), static_cast<long long>(m_total));
        std::fflush(stderr);
    }
    void End() {
        if (m_bDraw && m_shown >= 0) std::fputc('\n', stderr);
    }

private:
    std::int64_t m_total;
    bool m_bDraw;
    int m_shown = -1;
};

class FileCopy {
public:
    FileCopy(const CopyOptions& options, const DeclaredFile& declared, const StoreOptions& from,
             const StoreOptions& to)
        : m_options(options),
          m_secrets{from.Owner(), to.Owner()},
          m_source(declared.Open(from)),
          m_target(declared.Open(to, true)) {}

    void Run() {
        // From before the target exists: whoever sees it may interrupt.
        const InterruptGuard guard;
        OpenBoth();
        m_pKey = ChooseKey(*m_source, m_options.sKey);
        const std::int64_t before = m_target->Records();
        if (before > 0 && !m_options.bResume) {
            throw CommandFailed(1, "the target already holds " + std::to_string(before) +
                                       " records: empty it, or continue a copy with --resume");
        }
        const bool skipFirst = before > 0 && PositionAfterTarget();
        if (before == 0) m_pKey = SetOrder(*m_source, m_pKey, !m_options.sKey.empty());
        Check("positioning the source");

        const auto start = std::chrono::steady_clock::now();
        Progress progress(m_source->Records() - before);
        bool more = !skipFirst || SkipResumeRecord();
        while (more && !Stopped()) {
            more = CopyBatch();
            progress.Show(m_copied);
        }
        progress.End();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Summarise(before, seconds);
    }

private:
    void OpenBoth() {
        m_source->Open(kReadShared);
        Check("opening the source");
        m_target->Open(kReadWriteShared);
        if (Tavoren::ErrData::CurrentErrorCode() == kFileNotFound) {
            m_target->Create();
            Check("creating the target");
            m_target->Open(kReadWriteShared);
        }
        Check("opening the target");
    }

    // Positions the source at the target's last record in the copy order;
    // true when that record is the next one the source reads.
    bool PositionAfterTarget() {
        if (m_pKey == nullptr || !IsUniqueKey(*m_source, *m_pKey)) {
            throw CommandFailed(1, "--resume needs a unique key to find where the copy stopped");
        }
        m_target->Set(m_target->FindKey(m_target->KeyLabel(*m_pKey)));
        m_target->Previous();
        Check("reading the target's last record");
        const auto last = m_target->Record().Bytes();
        std::copy(last.begin(), last.end(), m_source->Record().Bytes().begin());
        m_source->Set(m_pKey, m_pKey);
        return true;
    }

    // The source's first record is the target's last one when it still
    // exists; false when the source has nothing after it.
    bool SkipResumeRecord() {
        const std::vector<std::string> resumeAt = KeyValues(*m_target);
        m_source->Next();
        if (Tavoren::ErrData::CurrentErrorCode() == kRecordNotAvailable) return false;
        Check("reading the source");
        if (KeyValues(*m_source) != resumeAt) m_bPending = true;
        return true;
    }

    std::vector<std::string> KeyValues(CDescribedFile& file) {
        std::vector<std::string> values;
        for (const Tavoren::RecordField* field : KeyFields(*m_source, *m_pKey)) {
            values.push_back(file.Field(field->sLabel).Get().ToText());
        }
        return values;
    }

    // Copies up to one batch in one transaction; false once the source is
    // exhausted.
    bool CopyBatch() {
        BeginBatch();
        std::int64_t inBatch = 0;
        bool more = true;
        while (inBatch < m_options.nBatch && !Stopped(inBatch)) {
            if (!m_bPending) m_source->Next();
            m_bPending = false;
            if (Tavoren::ErrData::CurrentErrorCode() == kRecordNotAvailable) {
                more = false;
                break;
            }
            if (LastRequestFailed() || !CopyRecord()) {
                const std::string why = EngineErrorText(
                    "copying record " + std::to_string(m_copied + inBatch + 1), m_secrets);
                EndBatch(false, inBatch);
                throw CommandFailed(1, why + "\n" + ResumeHint());
            }
            ++inBatch;
        }
        EndBatch(true, inBatch);
        return more;
    }

    // A target whose driver has no transactions (a text file) gathers each
    // batch with Stream and Flush instead: what it wrote before a failure
    // stays, and --resume still finds the end.
    void BeginBatch() {
        Tavoren::CLegacyEvaluate& session = Tavoren::CLegacyEvaluate::Evaluator();
        if (!m_bStreamed) {
            session.Logout(kTransactionWaitSeconds, {m_target.get()});
            if (Tavoren::ErrData::CurrentErrorCode() != kNotSupported) {
                Check("starting a transaction on the target");
                return;
            }
            m_bStreamed = true;
        }
        m_target->Stream();
        Check("starting a batch on the target");
    }

    void EndBatch(bool ok, std::int64_t inBatch) {
        Tavoren::CLegacyEvaluate& session = Tavoren::CLegacyEvaluate::Evaluator();
        if (m_bStreamed) {
            m_target->Flush();
        } else if (ok) {
            session.Commit();
        } else {
            session.Rollback();
        }
        if (m_bStreamed || ok) {
            m_copied += inBatch;
            if (inBatch > 0) ++m_batches;
        }
        if (ok && LastRequestFailed()) {
            throw CommandFailed(1,
                                EngineErrorText("ending a batch", m_secrets) + "\n" + ResumeHint());
        }
    }

    bool CopyRecord() {
        const auto bytes = m_source->Record().Bytes();
        std::copy(bytes.begin(), bytes.end(), m_target->Record().Bytes().begin());
        for (std::size_t i = 0; i < m_source->Memos().size(); ++i) {
            const std::vector<std::uint8_t> content = m_source->MemoBytes(*m_source->Memos()[i]);
            if (LastRequestFailed()) return false;
            m_target->SetMemoBytes(*m_target->Memos()[i], content);
            if (LastRequestFailed()) return false;
        }
        // The null map goes with the record: Add stores the target's.
        const std::string nulls = m_source->GetNulls();
        if (LastRequestFailed()) return false;
        m_target->SetNulls(nulls);
        if (LastRequestFailed()) return false;
        m_target->Add();
        return !LastRequestFailed();
    }

    // `inBatch`: records of the open batch, copied but not yet committed.
    bool Stopped(std::int64_t inBatch = 0) const { return g_interrupted != 0 || AtLimit(inBatch); }
    bool AtLimit(std::int64_t inBatch = 0) const {
        return m_options.nLimit > 0 && m_copied + inBatch >= m_options.nLimit;
    }

    std::string ResumeHint() const {
        return std::to_string(m_copied) + " records in " + std::to_string(m_batches) +
               " batches are committed; run the same command with --resume to continue after "
               "them";
    }

    void Summarise(std::int64_t before, double seconds) {
        const std::int64_t inTarget = m_target->Records();
        const std::int64_t inSource = m_source->Records();
        std::cout << "copied " << m_copied << " records in " << m_batches << " batches, "
                  << std::fixed << std::setprecision(3) << seconds << " s, "
                  << (seconds > 0
                          ? static_cast<std::int64_t>(static_cast<double>(m_copied) / seconds)
                          : 0)
                  << " records/s\n";
        std::cout << "target holds " << inTarget << " records, source " << inSource << '\n';
        if (inTarget != before + m_copied) {
            throw CommandFailed(1, "verification failed: the target should hold " +
                                       std::to_string(before + m_copied) + " records");
        }
        if (g_interrupted != 0) throw CommandFailed(1, "interrupted: " + ResumeHint());
        if (inTarget == inSource) {
            std::cout << "verified: both hold " << inTarget << " records\n";
        } else if (AtLimit()) {
            std::cout << "stopped at the limit: " << ResumeHint() << '\n';
        } else {
            throw CommandFailed(1, "verification failed: the source holds " +
                                       std::to_string(inSource) + " records, the target " +
                                       std::to_string(inTarget));
        }
        m_source->Close();
        m_target->Close();
    }

    void Check(std::string_view doing) const { ThrowOnEngineError(doing, m_secrets); }

    const CopyOptions& m_options;
    std::vector<std::string> m_secrets;
    std::unique_ptr<CDescribedFile> m_source;
    std::unique_ptr<CDescribedFile> m_target;
    Tavoren::CKey* m_pKey = nullptr;
    // The source's next record has been read already.
    bool m_bPending = false;
    // Batches are Stream/Flush runs, not transactions.
    bool m_bStreamed = false;
    std::int64_t m_copied = 0;
    std::int64_t m_batches = 0;
};

StoreOptions Store(const std::string& text, const std::string& name, const std::string& ownerEnv) {
    StoreOptions store = ParseStoreText(text);
    store.sName = name;
    store.sOwnerEnv = ownerEnv;
    return store;
}

void Run(const CopyOptions& options) {
    const DeclaredFile declared(options.file);
    const StoreOptions from = Store(options.sFrom, options.sFromName, options.sFromOwnerEnv);
    const StoreOptions to = Store(options.sTo, options.sToName, options.sToOwnerEnv);
    const EngineRun engine;
    FileCopy(options, declared, from, to).Run();
}

}  // namespace

void AddCopyCommand(CLI::App& app) {
    auto options = std::make_shared<CopyOptions>();
    CLI::App* command = app.add_subcommand(
        "copy", "Copy every record of a declared file, MEMOs and BLOBs with it, to another store");
    AddDeclaredFileOptions(*command, options->file);
    command->add_option("--from", options->sFrom, "DRIVER[:OWNER] to copy from")->required();
    command->add_option("--to", options->sTo, "DRIVER[:OWNER] to copy to (created when missing)")
        ->required();
    command->add_option("--from-name", options->sFromName,
                        "The source table's NAME; default: the declaration's");
    command->add_option("--to-name", options->sToName,
                        "The target table's NAME (a text driver's file ...); default: the "
                        "declaration's");
    command->add_option("--from-owner-env", options->sFromOwnerEnv,
                        "The environment variable that holds the source's OWNER");
    command->add_option("--to-owner-env", options->sToOwnerEnv,
                        "The environment variable that holds the target's OWNER");
    command->add_option("--batch", options->nBatch, "Records per transaction (default 1000)")
        ->check(CLI::PositiveNumber);
    command->add_option("--key", options->sKey,
                        "The key whose order to copy in; default: the PRIMARY or first unique key");
    command->add_option("--limit", options->nLimit, "Stop after N records (0: all)")
        ->check(CLI::NonNegativeNumber);
    command->add_flag("--resume", options->bResume,
                      "Continue a stopped copy after the target's last record");
    command->callback([options] { Run(*options); });
}

}  // namespace TavorenTool
