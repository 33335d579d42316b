/*
 * Maps errno values to a few user-facing fault kinds, and gives each kind a fixed Korean sentence.
 * Any other value gets a sentence with the system's strerror text.
 */
#include "common/file_fault.h"

#include <cerrno>
#include <cstring>

FileFault ClassifyFileError(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return FileFault::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileFault::FolderNotWritable;
    case EBUSY:
    case ETXTBSY:
        return FileFault::FileInUse;
    default:
        return FileFault::Other;
    }
}

std::string FileFaultText(int error)
{
    switch (ClassifyFileError(error)) {
    case FileFault::DiskFull:
        return "디스크 공간이 부족합니다.";
    case FileFault::FolderNotWritable:
        return "폴더에 쓸 수 없습니다.";
    case FileFault::FileInUse:
        return "파일이 다른 응용 프로그램에서 사용 중입니다.";
    case FileFault::Other:
        break;
    }
    // EIO, for instance, gives the generic sentence with strerror(EIO) in parentheses.
    return std::string("파일을 쓰지 못했습니다 (") + std::strerror(error) + ").";
}
