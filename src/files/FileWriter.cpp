#include "files/FileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>

FileWriter::FileWriter(CommitStep commit, QObject* parent)
    : QObject(parent),
      m_commit(commit ? std::move(commit)
                      : CommitStep([](const QString& n, const QByteArray& b) { return commitFile(n, b); }))
{
    m_thread = std::thread([this] { run(); });
}

FileWriter::~FileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
    // Results still queued for delivery are dropped with this object; the files themselves are on disk.
}

quint64 FileWriter::submit(FileWriteBatch batch)
{
    const quint64 nummer = ++m_submitted;
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(nummer, std::move(batch));
    }
    m_changed.notify_all();
    return nummer;
}

void FileWriter::waitUntilIdle()
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }
    deliverResults();
}

void FileWriter::run()
{
    for (;;) {
        std::pair<quint64, FileWriteBatch> next;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // Stopping still commits what was handed over: those are the day's minutes.
            if (m_queue.empty())
                return;
            next = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        FileWriteResult result = commitBatch(next.second, m_commit);
        result.batch = next.first;
        {
            std::lock_guard lock(m_mutex);
            m_results.append(std::move(result));
            m_busy = false;
        }
        m_changed.notify_all();
        // Queued to the owner thread; dropped by Qt if this object is gone by then.
        QMetaObject::invokeMethod(this, &FileWriter::deliverResults, Qt::QueuedConnection);
    }
}

void FileWriter::deliverResults()
{
    QList<FileWriteResult> results;
    {
        std::lock_guard lock(m_mutex);
        results.swap(m_results);
    }
    for (const FileWriteResult& r : std::as_const(results))
        if (onResult)
            onResult(r);
}

FileWriteResult FileWriter::commitBatch(const FileWriteBatch& batch, const CommitStep& commit)
{
    FileWriteResult result;
    // A folder that vanished is made again, so the day goes on being saved; if that fails the files
    // below report it.
    if (!batch.folder.isEmpty() && !QFileInfo::exists(batch.folder))
        QDir().mkpath(batch.folder);
    for (const FileWriteJob& job : batch.jobs) {
        const QString reason = commit(job.fileName, job.bytes);
        if (reason.isEmpty()) {
            result.committed << job.fileName;
            continue;
        }
        result.failures.append({job.fileName, reason});
        if (job.keepOnFailure)
            result.keptFailures.append(job);
    }
    return result;
}

QString FileWriter::commitFile(const QString& fileName, const QByteArray& bytes)
{
    return commitFile(fileName, bytes, {});
}

QString FileWriter::commitFile(const QString& fileName, const QByteArray& bytes,
                               const std::function<void()>& beforeReplace)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    if (f.write(bytes) != bytes.size()) {
        const QString reason = f.errorString();
        f.cancelWriting();
        return reason;
    }
    if (beforeReplace)
        beforeReplace();
    // The rename (and the flush before it) is where a full disk or a vanished folder shows.
    if (!f.commit())
        return f.errorString().isEmpty() ? QStringLiteral("commit failed") : f.errorString();
    return {};
}
