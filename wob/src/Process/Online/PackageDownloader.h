#pragma once
// What every package download shares: the request (a POST saying what is
// wanted and how many bytes are held), the reply reader and the temporary
// file the package grows in.
//
// A reply body is an 8-byte prefix (magic 90 39 17 AF, then the header
// length N, both little-endian u32), N bytes of header text in the
// configuration language ("status", "size", "crc", "version") and the
// package's bytes from the offset the request named. Payload bytes go to
// "<name>.tmp" in the Library folder as they arrive, so a broken download
// resumes on the next attempt; a "<name>.tmp.head" beside it remembers the
// size and CRC of the release the bytes belong to, and a resumed reply
// naming another release drops them and fails (the next attempt starts at
// 0). The CRC-32 (and, for tables, the SHA-256) is taken as the bytes go
// by, so the end of a download reads nothing back.
//
// Replies come from the network: a header over 64 KiB or of 0 bytes, a
// "size", "crc" or "version" that is not a whole number, a package over the
// downloader's cap or a reply longer than its "size" fails the download
// before anything is allocated or written for it.
#include "Process/PlatformLib/HTTP.h"
#include "Process/PlatformLib/ReferenceCountedObject.h"
#include "qe/Checksum.h"
#include "qe/Config.h"
#include "qe/Log.h"
#include "qe/String.h"

#include <memory>

extern Qe::Log log_download;

// The reply's framing: prefix, header, then payload, in chunks split
// anywhere.
class cDownloadReplyReader {
public:
    static constexpr u32 Magic = 0xAF173990u;
    static constexpr u32 MaxHeaderBytes = 64 * 1024;
    enum class eResult { More, Header, BadPrefix, BadHeaderLength };

    // Takes bytes of the prefix and header from the front of the chunk.
    // Header: the header has just been parsed into GetConfig(), `used`
    // bytes were taken; the rest of the chunk (and every later one) is
    // payload. More: all taken, nothing complete yet (or payload, once the
    // header is there: `used` is then 0).
    eResult Feed(const char* data, int n, int& used);
    bool HasHeader() const { return m_HeaderDone; }
    const Qe::Config& GetConfig() const { return m_Config; }
    void Reset();

    int m_prefixLengthBytes = 0;
    u64 m_prefixLength = 0;

private:
    std::unique_ptr<char[]> m_Header;
    u32 m_HeaderCount = 0;
    u32 m_HeaderLength = 0;
    bool m_HeaderDone = false;
    Qe::Config m_Config;
};

// Header values, read only when they are whole numbers in range.
bool readReplyText(const Qe::Config& config, const char* key, Qe::String& out);
bool readReplyNumber(const Qe::Config& config, const char* key, s64 low, s64 high, s64& out);

// A name that may be one component of a path under the Library folder:
// letters, digits, '.', '_' and '-', not "." or "..", at most 128 bytes.
bool isSafePackageFileName(Qe::PureString name);
// True for an "https://" link.
bool isHttpsLink(Qe::PureString link);

class cPackageDownloader : public PlatformLib::ReferenceCountedObject, public PlatformLib::HTTPReceiver {
public:
    enum eStatus { StatusIdle = 0, StatusDownloading = 1, StatusDone = 2, StatusFailed = 3 };

    cPackageDownloader();
    ~cPackageDownloader() override;

    int GetStatus() const { return m_status; }
    // Cancels and lets go of the connection; the temporary file stays.
    virtual void stopDownload();
    const Qe::String& GetTemporaryPath() const { return m_localPath; }
    // The resume offset the request named.
    s64 GetOffset() const { return m_Offset; }
    const Qe::Config& GetConfig() const { return m_Reader.GetConfig(); }
    // The request's body (for the record and tests).
    const Qe::String& GetRequestBody() const { return m_RequestBody; }

    bool DidReceiveData(const char* data, int n) override;
    void DidFinishLoading(int status) override;
    void DidFailWithError(const Qe::String& description) override;

    // The temporary file's cap for a package.
    u64 m_MaxPackageBytes = 0;

protected:
    // Opens (creating) the temporary file at its end; false (logged) when
    // it cannot be.
    bool OpenTemporary(const Qe::String& path);
    // POSTs `body` to `url` with this downloader as the receiver; status 1.
    void Send(Qe::PureString url, const Qe::String& body);
    // Ends the download as failed now: connection dropped, file closed.
    void Fail();
    void CloseFile();
    void ReleaseConnection();
    // Deletes the temporary file and its release note.
    void DeleteTemporary();
    // The verified package to `finalPath` in one rename; false (the old
    // file kept) when the rename fails.
    bool Install(const Qe::String& finalPath);
    // The whole package is in the file and its CRC is the header's.
    bool Verified() const;

    // The parsed header: false fails the download (nothing written).
    virtual bool OnHeader() = 0;
    // After payload bytes were written.
    virtual void OnPayload() {}
    virtual void OnBadPrefix() {}
    // The download ended as failed while the reply was read (any reason).
    virtual void OnFailed() {}
    virtual void OnTransportFailure(const Qe::String& description) { (void)description; }
    // The reply ended (the file is closed).
    virtual void OnFinish() = 0;
    // For the table downloader's content check.
    virtual void OnPayloadBytes(const char* data, int n) { (void)data, (void)n; }

    // A header announcing a package: its size and CRC checked against the
    // cap and the release the file began with. False fails.
    bool AcceptPackage(s64 size, u32 crc);

    Qe::String m_localPath;
    int m_handle = -1;
    int m_status = StatusIdle;
    PlatformLib::RCOReference<PlatformLib::IphoneHTTP> m_connection;
    cDownloadReplyReader m_Reader;
    Qe::String m_RequestBody;
    s64 m_Offset = 0;
    s64 m_Written = 0;       // offset + payload bytes written since
    s64 m_Size = -1;         // the package's size, once announced
    u32 m_ExpectedCrc = 0;
    bool m_AcceptPayload = false;
    Qe::Crc32 m_Crc;         // of the file's bytes from 0
};
