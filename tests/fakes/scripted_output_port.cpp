/*
 * A fake output device whose state sits under one mutex, with a condition variable that every
 * change signals. Write copies each block's bytes into m_Blocks and queues its pointer in
 * m_Outstanding. The device thread started by the constructor pops blocks in order and reports
 * them through the done callback whenever the writer has not held the device and the HoldDone gate
 * allows. LoseDevice and Reset hand the remaining blocks back outside the lock. Open must come
 * first: Write, Drain, Hold, Reset and Close answer InvalidHandle until it succeeds, and Close
 * refuses while blocks are outstanding.
 */
#include "fakes/scripted_output_port.h"

#include <algorithm>

// m_Device is the last member declared, so every field the loop reads is already built when the
// thread starts.
ScriptedOutputPort::ScriptedOutputPort() : m_Device([this] { DeviceLoop(); }) {}

ScriptedOutputPort::~ScriptedOutputPort()
{
    {
        std::lock_guard lock(m_Mutex);
        // The loop checks m_Ending before anything else, so join returns even with blocks still
        // outstanding.
        m_Ending = true;
        m_Changed.notify_all();
    }
    m_Device.join();
}

int ScriptedOutputPort::DeviceCount()
{
    std::lock_guard lock(m_Mutex);
    // A lost device reports no devices whatever count was set, until RestoreDevice.
    return m_Lost ? 0 : m_DeviceCount;
}

int ScriptedOutputPort::Open(const PcmFormat& format, BlockDoneFn done)
{
    std::lock_guard lock(m_Mutex);
    Log("open");
    // Each call is logged first, failures included. Checks run in a fixed order: already open,
    // then lost, then the scripted failure.
    if (m_Open)
        return OutputResult::Allocated;
    if (m_Lost)
        return OutputResult::NoDriver;
    if (m_OpenResult != OutputResult::NoError)
        return m_OpenResult;
    m_Open = true;
    // Close leaves m_Held as it was, so each open starts unheld.
    m_Held = false;
    m_Format = format;
    m_Done = std::move(done);
    return OutputResult::NoError;
}

int ScriptedOutputPort::Write(OutputBlock* block)
{
    // The hook is copied under the lock and run after releasing it, so it may call the port's
    // knobs and accessors without deadlocking on the non-recursive mutex.
    std::function<void(int)> hook;
    int n = 0;
    {
        std::lock_guard lock(m_Mutex);
        Log("write");
        if (!m_Open)
            return OutputResult::InvalidHandle;
        if (m_Lost)
            return OutputResult::NoDriver;
        if (m_WriteResult != OutputResult::NoError)
            return m_WriteResult;
        // The bytes are copied now, while the pointer stays queued until it is reported done.
        m_Blocks.emplace_back(block->data, block->data + block->bytes);
        m_Outstanding.push_back(block);
        // m_Blocks is never cleared, so n counts writes since construction, across opens; the
        // third Write ever gives n == 3.
        n = static_cast<int>(m_Blocks.size());
        hook = m_OnWrite;
        m_Changed.notify_all();
    }
    if (hook)
        hook(n);
    return OutputResult::NoError;
}

int ScriptedOutputPort::Drain()
{
    std::lock_guard lock(m_Mutex);
    Log("drain");
    if (!m_Open)
        return OutputResult::InvalidHandle;
    // Nothing is waited for; only the status is reported.
    return m_Lost ? OutputResult::NoDriver : OutputResult::NoError;
}

int ScriptedOutputPort::Hold(bool held)
{
    std::lock_guard lock(m_Mutex);
    Log(held ? "hold" : "unhold");
    if (!m_Open)
        return OutputResult::InvalidHandle;
    if (m_Lost)
        return OutputResult::NoDriver;
    m_Held = held;
    m_Changed.notify_all();
    return OutputResult::NoError;
}

std::uint64_t ScriptedOutputPort::BytesAhead()
{
    std::lock_guard lock(m_Mutex);
    if (!m_Open)
        return 0;
    // Loss empties m_Outstanding, so the total counted at that moment is returned instead.
    if (m_Lost)
        return m_AheadAtLoss;
    std::uint64_t bytes = 0;
    for (const OutputBlock* block : m_Outstanding)
        bytes += block->bytes;
    return bytes;
}

void ScriptedOutputPort::LoseDevice()
{
    // The dropped blocks and the callback are taken under the lock and reported after it is
    // released. m_Open stays set, so a later Close succeeds with nothing outstanding.
    std::deque<OutputBlock*> dropped;
    BlockDoneFn done;
    {
        std::lock_guard lock(m_Mutex);
        m_Lost = true;
        m_AheadAtLoss = 0;
        for (const OutputBlock* block : m_Outstanding)
            m_AheadAtLoss += block->bytes;
        dropped.swap(m_Outstanding);
        done = m_Done;
        m_Changed.notify_all();
    }
    for (OutputBlock* block : dropped)
        done(block);
}

void ScriptedOutputPort::RestoreDevice()
{
    std::lock_guard lock(m_Mutex);
    m_Lost = false;
    m_Changed.notify_all();
}

int ScriptedOutputPort::Reset()
{
    // Reset works on a lost device too, and it also clears the writer's hold.
    std::deque<OutputBlock*> dropped;
    BlockDoneFn done;
    {
        std::lock_guard lock(m_Mutex);
        Log("reset");
        if (!m_Open)
            return OutputResult::InvalidHandle;
        dropped.swap(m_Outstanding);
        done = m_Done;
        m_Held = false;
    }
    // As the platform's reset does: every block comes back before it returns.
    for (OutputBlock* block : dropped)
        done(block);
    // The notice comes only after every block has been reported, so a WaitFor on Outstanding()
    // wakes to a finished reset.
    std::lock_guard lock(m_Mutex);
    m_Changed.notify_all();
    return OutputResult::NoError;
}

int ScriptedOutputPort::Close()
{
    std::lock_guard lock(m_Mutex);
    Log("close");
    if (!m_Open)
        return OutputResult::InvalidHandle;
    // Blocks still queued make Close fail; the caller must Reset or wait for them first.
    if (!m_Outstanding.empty())
        return OutputResult::StillPlaying;
    m_Open = false;
    m_Done = nullptr;
    m_Changed.notify_all();
    return OutputResult::NoError;
}

void ScriptedOutputPort::DeviceLoop()
{
    std::unique_lock lock(m_Mutex);
    for (;;) {
        // A block is done only if something is outstanding, the writer has not held the device,
        // and either the gate is off or released credit remains. With HoldDone(true),
        // ReleaseBlocks(2) and three writes, two blocks are done and the third waits.
        m_Changed.wait(lock, [this] {
            return m_Ending || (!m_Outstanding.empty() && !m_Held && (!m_Hold || m_Released > 0));
        });
        if (m_Ending)
            return;
        OutputBlock* block = m_Outstanding.front();
        m_Outstanding.pop_front();
        if (m_Hold)
            --m_Released;
        // Reported under the lock, so that Close never slips in between.
        m_Done(block);
        m_Changed.notify_all();
    }
}

// Callers hold m_Mutex. The outstanding count is taken before the call acts: a Write logs the
// count without its own block.
void ScriptedOutputPort::Log(const std::string& what)
{
    m_Calls.push_back(Call{what, Clock::now(), static_cast<int>(m_Outstanding.size())});
    m_Changed.notify_all();
}

void ScriptedOutputPort::SetDeviceCount(int count)
{
    std::lock_guard lock(m_Mutex);
    m_DeviceCount = count;
}

void ScriptedOutputPort::FailOpenWith(int result)
{
    std::lock_guard lock(m_Mutex);
    m_OpenResult = result;
}

void ScriptedOutputPort::FailWritesWith(int result)
{
    std::lock_guard lock(m_Mutex);
    m_WriteResult = result;
}

void ScriptedOutputPort::HoldDone(bool hold)
{
    std::lock_guard lock(m_Mutex);
    m_Hold = hold;
    // Credit left from an earlier gate does not carry over.
    m_Released = 0;
    m_Changed.notify_all();
}

void ScriptedOutputPort::ReleaseBlocks(int count)
{
    std::lock_guard lock(m_Mutex);
    m_Released += count;
    m_Changed.notify_all();
}

void ScriptedOutputPort::OnWrite(std::function<void(int)> hook)
{
    std::lock_guard lock(m_Mutex);
    m_OnWrite = std::move(hook);
}

std::vector<ScriptedOutputPort::Call> ScriptedOutputPort::Calls() const
{
    std::lock_guard lock(m_Mutex);
    return m_Calls;
}

int ScriptedOutputPort::Count(const std::string& what) const
{
    std::lock_guard lock(m_Mutex);
    return static_cast<int>(std::count_if(m_Calls.begin(), m_Calls.end(), [&](const Call& c) { return c.what == what; }));
}

int ScriptedOutputPort::Written() const
{
    std::lock_guard lock(m_Mutex);
    return static_cast<int>(m_Blocks.size());
}

int ScriptedOutputPort::Outstanding() const
{
    std::lock_guard lock(m_Mutex);
    return static_cast<int>(m_Outstanding.size());
}

bool ScriptedOutputPort::IsOpen() const
{
    std::lock_guard lock(m_Mutex);
    return m_Open;
}

PcmFormat ScriptedOutputPort::LastFormat() const
{
    std::lock_guard lock(m_Mutex);
    return m_Format;
}

// Blocks later dropped by loss or reset are still included, because m_Blocks keeps every write.
std::vector<unsigned char> ScriptedOutputPort::Played() const
{
    std::lock_guard lock(m_Mutex);
    std::vector<unsigned char> all;
    for (const auto& block : m_Blocks)
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

std::vector<std::vector<unsigned char>> ScriptedOutputPort::Blocks() const
{
    std::lock_guard lock(m_Mutex);
    return m_Blocks;
}

bool ScriptedOutputPort::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const
{
    // The condition is evaluated without the lock held, so it may use the port's accessors, which
    // lock it themselves.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        // The condition is tested before the deadline, so a condition that holds just at the
        // timeout still counts as true.
        if (Clock::now() > deadline)
            return false;
        // Woken by any change of the port; the short timeout covers changes
        // elsewhere (and one that slips in before the wait).
        std::unique_lock lock(m_Mutex);
        m_Changed.wait_for(lock, std::chrono::milliseconds(5));
    }
}
