#pragma once
// The one thread that puts the measuring day on disk. The minute storage builds each file's bytes in the
// engine's tick (a consistent snapshot, cheap) and hands them over here; a slow or sleeping disk then
// delays the files, never the 100 ms cycle.
//
// Threading rule: a FileWriter belongs to the thread that created it (the UI thread); submit(),
// waitUntilIdle() and the result callback run there only. The writer thread touches nothing but the
// queued batches and the result list, both under m_mutex, and the files it commits. Batches are committed
// strictly in the order submitted, each file of a batch in its order; results come back through the owner
// thread's event loop (queued), or at once from waitUntilIdle().

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One file to commit: its full contents.
struct FileWriteJob
{
    QString fileName;
    QByteArray bytes;
    // A finished day's last save: if it fails, the result hands the job back so it can be tried again.
    bool keepOnFailure = false;
};

// The files of one save, in the order they are committed.
struct FileWriteBatch
{
    QString folder; // made first when it is missing (removed, drive re-mounted); empty: none
    QList<FileWriteJob> jobs;
};

struct FileWriteResult
{
    quint64 batch = 0; // 1, 2, ... in submit order
    struct Failure
    {
        QString fileName;
        QString reason; // the system's error text, as the commit step gave it
    };
    QList<Failure> failures;          // one per file that was not committed, in order
    QList<FileWriteJob> keptFailures; // failed jobs marked keepOnFailure
    QStringList committed;            // names of the files committed, in order
    bool ok() const { return failures.isEmpty(); }
};

class FileWriter : public QObject
{
    Q_OBJECT

public:
    // Writes one file completely or not at all; returns the reason it failed, empty on success. Runs on
    // the writer thread: it must not touch anything the UI thread owns (not even the language).
    using CommitStep = std::function<QString(const QString& fileName, const QByteArray& bytes)>;

    // `commit` defaults to writing through a temporary file renamed over the old one.
    explicit FileWriter(CommitStep commit = {}, QObject* parent = nullptr);
    // Commits what is still queued, then stops the thread (no file handed over is dropped).
    ~FileWriter() override;

    // Queues a batch (copies of the bytes are shared, not deep-copied); returns its number. Never waits
    // for the disk.
    quint64 submit(FileWriteBatch batch);

    // Blocks until every submitted batch is committed, then delivers the outstanding results. For the
    // end of the program only, where the files must be on disk before it goes.
    void waitUntilIdle();

    // Called on the owner thread with each batch's result, in batch order.
    std::function<void(const FileWriteResult&)> onResult;

    // Commits a batch on the calling thread with `commit` (also what the writer thread runs).
    static FileWriteResult commitBatch(const FileWriteBatch& batch, const CommitStep& commit);
    // The default commit step: a temporary file in the same folder, renamed over the old one.
    static QString commitFile(const QString& fileName, const QByteArray& bytes);
    // The same with a step run after the bytes went to the temporary file and before it replaces the old
    // one (tests use it to make the replacing fail).
    static QString commitFile(const QString& fileName, const QByteArray& bytes,
                              const std::function<void()>& beforeReplace);

private:
    void run();
    void deliverResults();

    CommitStep m_commit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<quint64, FileWriteBatch>> m_queue; // under m_mutex
    QList<FileWriteResult> m_results;                       // under m_mutex
    bool m_busy = false;                                    // under m_mutex: a batch is being committed
    bool m_stop = false;                                    // under m_mutex
    quint64 m_submitted = 0;                                // owner thread only
    std::thread m_thread;
};
