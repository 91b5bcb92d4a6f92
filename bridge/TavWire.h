/*
 * The wire records exchanged between the file I/O library and the driver
 * engine: the 528-byte command block, the expression-list node and the native
 * descriptor records of files, keys, memos and views, plus the numbers both
 * sides agree on (operations, result kinds, property numbers, flag bits).
 *
 * C-compatible on purpose: the engine module includes this header and nothing
 * else of the library. Every record is packed. Pointers are native, so on a
 * 32-bit build each record has its published size and offsets (TavData 528,
 * TavFile 76, TavKey 33, TavMemo 30, TavView 32, ExprDesc 8, GroupDesc 14); on
 * a 64-bit build every pointer is 8 bytes and the offsets after it move.
 * Multi-byte integers are little-endian (the only byte order we build for).
 */
#ifndef TAVOREN_BRIDGE_TAVWIRE_H
#define TAVOREN_BRIDGE_TAVWIRE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

typedef struct TavFile TavFile;
typedef struct TavKey TavKey;
typedef struct TavMemo TavMemo;
typedef struct TavView TavView;
typedef struct TavData TavData;

/* Callback the engine invokes, synchronously and on the requesting thread,
 * to resolve a bound name while a request is in progress. */
typedef void (*TavCB)(TavData* p);

/* One node of a request's expression list: a value buffer that a callback
 * answer lives in, and the next node. Both come from the library's native
 * heap and are returned to it when the request has ended. */
typedef struct ExprDesc {
    void* pValue;
    struct ExprDesc* pNext;
} ExprDesc;

/* One string slot of the command block. nCap does not count the terminating
 * zero byte the buffer always has room for. */
typedef struct TavSlot {
    int32_t nLen;
    int32_t nCap;
    char* pBuf;
} TavSlot;

enum { TAV_MAX_BLOCK_FILES = 100 };

struct TavData {
    int32_t nOp;         /* operation; at callback time 1000 + argument count */
    const char* pDriver; /* driver name of the file (file requests) */
    TavView* pView;      /* view requests */
    TavFile* pFile;      /* file requests, and Reset(file) of a view */
    TavKey* pTavKey;     /* key argument */
    TavKey* pTavKey2;    /* second key argument */
    int32_t nParam1;     /* first integer argument; error code after a failure */
    int32_t nParam2;     /* second integer argument */
    TavSlot aSlot[3];    /* text slots 1..3; error texts after a failure */
    int32_t nResult;     /* integer result; callback answer length */
    int32_t nResultKind; /* TAV_KIND_* */
    uint8_t abUnused[4];
    const char* pName;                    /* callback: the name asked for */
    const char* pArg[9];                  /* callback: argument texts 1..9 */
    void* pValue;                         /* callback: the answer's bytes */
    ExprDesc* pExprList;                  /* answers attached to this request */
    TavFile* pFiles[TAV_MAX_BLOCK_FILES]; /* transaction file list; count in nParam2 */
};

struct TavFile {
    int32_t nSize;         /* always 76 */
    int32_t hDrvFile;      /* engine-owned; 0 while the engine has no open entry */
    int32_t nDrvReserved1; /* engine-owned */
    int32_t nDrvReserved2; /* engine-owned */
    char* szName;
    int32_t nNameLen;
    char* szDriverString;
    int32_t nDriverStringLen;
    char* szOwner;
    int32_t nOwnerLen;
    uint8_t* pRecord; /* record buffer, nRecLen bytes */
    int32_t nRecLen;
    uint8_t* pTypeDesc; /* type-descriptor stream */
    TavKey** ppKeys;    /* nKeys entries, declaration order */
    TavMemo** ppMemos;  /* nMemos entries, declaration order */
    uint8_t nKeys;
    uint8_t nMemos;
    uint8_t nAttr; /* TAV_FILE_ATTR_* */
    uint8_t abDrvReserved[13];
};

struct TavKey {
    char* szName;
    int32_t nNameLen;
    char* szLabel;
    int32_t nLabelLen;
    int32_t hDrvKey; /* engine-owned */
    int32_t nFlags;  /* TAV_KEY_* */
    uint8_t nComps;
    int32_t* pComps; /* field numbers, negated for descending components */
    TavFile* pFile;  /* the owning file (a reference) */
};

struct TavMemo {
    char* szName;
    int32_t nNameLen;
    char* szLabel;
    int32_t nLabelLen;
    uint8_t* pData;   /* nLength bytes carrying a MEMO's text; null when nLength is 0 */
    int32_t hDrvMemo; /* engine-owned */
    uint8_t bDrvReserved;
    uint8_t nFlags; /* TAV_MEMO_* */
    int32_t nLength;
};

struct TavView {
    int32_t nSize;         /* always 32 */
    int32_t hDrvView;      /* engine-owned */
    int32_t nDrvReserved1; /* engine-owned */
    int32_t nDrvReserved2; /* engine-owned */
    uint8_t* pStruct;      /* the view's structure description */
    void** ppComps;        /* TavFile* for a file component, TavKey* for a key component */
    char* szFilter;
    char* szOrder;
};

/* Head of every group entry of the type-descriptor stream, the root included. */
typedef struct GroupDesc {
    uint8_t nType;  /* TAV_TYPE_GROUP */
    uint8_t nFlags; /* TAV_ENTRY_* */
    int32_t nSize;  /* bytes of one element of the group */
    int32_t nCount; /* entries below the group at every depth */
    int32_t nNext;  /* distance from this entry to the first byte after its last nested entry */
} GroupDesc;

#pragma pack(pop)

/* Native type codes of the type-descriptor stream. */
enum {
    TAV_TYPE_UNDESCRIBED = 0,
    TAV_TYPE_BYTE = 1,
    TAV_TYPE_SHORT = 2,
    TAV_TYPE_USHORT = 3,
    TAV_TYPE_DATE = 4,
    TAV_TYPE_TIME = 5,
    TAV_TYPE_LONG = 6,
    TAV_TYPE_ULONG = 7,
    TAV_TYPE_SREAL = 8,
    TAV_TYPE_REAL = 9,
    TAV_TYPE_DECIMAL = 10,
    TAV_TYPE_PDECIMAL = 11,
    TAV_TYPE_BFLOAT4 = 13,
    TAV_TYPE_BFLOAT8 = 14,
    TAV_TYPE_STRING = 18,
    TAV_TYPE_CSTRING = 19,
    TAV_TYPE_PSTRING = 20,
    TAV_TYPE_GROUP = 22,
    TAV_TYPE_ASTRING = 43,
    TAV_TYPE_DATE_TIME_PAIR = -1 /* blob only; the stream describes it with four entries */
};

/* Entry flags of the type-descriptor stream. */
enum {
    TAV_ENTRY_NAME = 1,
    TAV_ENTRY_LABEL = 2,
    TAV_ENTRY_PICTURE = 4,
    TAV_ENTRY_OVERLAY = 8,
    TAV_ENTRY_DIMS = 16
};

/* TavFile.nAttr bits. */
enum {
    TAV_FILE_ATTR_OWNER = 1,
    TAV_FILE_ATTR_ENCRYPT = 2,
    TAV_FILE_ATTR_CREATE = 4,
    TAV_FILE_ATTR_RECLAIM = 8,
    TAV_FILE_ATTR_THREAD = 16,
    TAV_FILE_ATTR_OEM = 32
};

/* TavKey.nFlags bits. */
enum {
    TAV_KEY_DUP = 1,
    TAV_KEY_OPT = 2,
    TAV_KEY_NOCASE = 4,
    TAV_KEY_PRIMARY = 16,
    TAV_KEY_INDEX = 0x4001
};

/* TavMemo.nFlags bits. */
enum { TAV_MEMO_ALWAYS = 1, TAV_MEMO_BINARY = 2, TAV_MEMO_BLOB = 4 };

/* Result kinds (TavData.nResultKind). */
enum { TAV_KIND_RECORD = 2, TAV_KIND_TEXT_SLOT1 = 17, TAV_KIND_TEXT_SLOT2 = 18 };

/* Engine results. */
enum { TAV_RESULT_OK = 0, TAV_RESULT_INTERNAL = -1 };

/* Operation numbers (TavData.nOp). */
enum {
    /* file requests */
    TAV_OP_ADD = 1,
    TAV_OP_BOF = 2,
    TAV_OP_BUILD = 3,
    TAV_OP_APPEND = 4,
    TAV_OP_BUILD_KEY_COMPONENTS = 5,
    TAV_OP_BUILD_KEY = 6,
    TAV_OP_CLOSE = 7,
    TAV_OP_COMMIT = 8,
    TAV_OP_COPY = 9,
    TAV_OP_CREATE = 10,
    TAV_OP_DELETE = 11,
    TAV_OP_DUPLICATE = 12,
    TAV_OP_EMPTY = 13,
    TAV_OP_EOF = 14,
    TAV_OP_GET_KEY = 15,
    TAV_OP_GET_POINTER = 16,
    TAV_OP_GET_KEY_POINTER = 17,
    TAV_OP_HOLD = 18,
    TAV_OP_HOLD_SECONDS = 19,
    TAV_OP_LOCK = 21,
    TAV_OP_LOGOUT = 22,
    TAV_OP_NAME = 23,
    TAV_OP_NEXT = 24,
    TAV_OP_OPEN = 25,
    TAV_OP_PACK = 26,
    TAV_OP_POINTER = 27,
    TAV_OP_POINTER_KEY = 28,
    TAV_OP_FLUSH = 29,
    TAV_OP_PUT = 30,
    TAV_OP_PREVIOUS = 31,
    TAV_OP_RECORDS = 32,
    TAV_OP_RECORDS_KEY = 33,
    TAV_OP_BUILD_KEY_COMPONENTS_FILTER = 34,
    TAV_OP_RELEASE = 36,
    TAV_OP_REMOVE = 37,
    TAV_OP_RENAME = 38,
    TAV_OP_ROLLBACK = 40,
    TAV_OP_SET = 41,
    TAV_OP_SET_KEY = 42,
    TAV_OP_SET_POINTER = 43,
    TAV_OP_SETKEY = 44,
    TAV_OP_SET_KEY_KEY = 45,
    TAV_OP_SET_KEY_POINTER = 46,
    TAV_OP_SET_KEY_KEY_POINTER = 47,
    TAV_OP_SHARE = 48,
    TAV_OP_SKIP = 49,
    TAV_OP_UNLOCK = 50,
    TAV_OP_ADD_LENGTH = 51,
    TAV_OP_BYTES = 52,
    TAV_OP_GET_POINTER_LENGTH = 53,
    TAV_OP_PUT_POINTER = 54,
    TAV_OP_PUT_POINTER_LENGTH = 55,
    TAV_OP_STREAM = 56,
    TAV_OP_DUPLICATE_KEY = 57,
    TAV_OP_WATCH = 58,
    TAV_OP_APPEND_LENGTH = 59,
    TAV_OP_SEND = 60,
    TAV_OP_POSITION = 61,
    TAV_OP_POSITION_KEY = 62,
    TAV_OP_RESET = 63,
    TAV_OP_RESET_KEY = 64,
    TAV_OP_NOMEMO = 65,
    TAV_OP_REGET = 66,
    TAV_OP_REGET_KEY = 67,
    TAV_OP_NULL = 68,
    TAV_OP_SETNULL = 69,
    TAV_OP_SETNONULL = 70,
    TAV_OP_SET_FILE_PROPERTY = 71,
    TAV_OP_GET_FILE_PROPERTY = 72,
    TAV_OP_BLOB_READ = 75,
    TAV_OP_BLOB_WRITE = 76,
    TAV_OP_BLOB_SIZE = 77,
    TAV_OP_SET_BLOB_PROPERTY = 78,
    TAV_OP_GET_BLOB_PROPERTY = 79,
    TAV_OP_BUFFER = 80,
    TAV_OP_CLEAR = 82,
    TAV_OP_SET_KEY_PROPERTY = 85,
    TAV_OP_GET_KEY_PROPERTY = 86,
    TAV_OP_GETNULLS = 96,
    TAV_OP_SETNULLS = 97,
    TAV_OP_GETSTATE = 98,
    TAV_OP_RESTORESTATE = 99,
    TAV_OP_FREESTATE = 102,

    /* evaluator requests */
    TAV_OP_BIND_NAME = 1000, /* + number of arguments, 0..9 */
    TAV_OP_BIND_FILE = 1011,
    TAV_OP_EVALUATE = 1012,
    TAV_OP_POP_SCOPE = 1013,
    TAV_OP_PUSH_SCOPE = 1014,
    TAV_OP_UNBIND_ALL = 1015,
    TAV_OP_UNBIND = 1016,
    TAV_OP_CLEAR_RECORD = 1017,
    TAV_OP_COPY_FILE = 1018,
    TAV_OP_RENAME_FILE = 1019,
    TAV_OP_REMOVE_FILE = 1020,
    TAV_OP_LOCALE = 1021,
    TAV_OP_REGISTER_CALLBACK = 1022,
    TAV_OP_START = 1023,
    TAV_OP_STOP = 1024,

    /* view requests */
    TAV_OP_VIEW = 0x8000,
    TAV_OP_VIEW_CLOSE = 0x8007,
    TAV_OP_VIEW_DELETE = 0x800B,
    TAV_OP_VIEW_HOLD = 0x8012,
    TAV_OP_VIEW_HOLD_SECONDS = 0x8013,
    TAV_OP_VIEW_NEXT = 0x8018,
    TAV_OP_VIEW_OPEN = 0x8019,
    TAV_OP_VIEW_FLUSH = 0x801D,
    TAV_OP_VIEW_PUT = 0x801E,
    TAV_OP_VIEW_PREVIOUS = 0x801F,
    TAV_OP_VIEW_RECORDS = 0x8020,
    TAV_OP_VIEW_RELEASE = 0x8024,
    TAV_OP_VIEW_SKIP = 0x8031,
    TAV_OP_VIEW_WATCH = 0x803A,
    TAV_OP_VIEW_POSITION = 0x803D,
    TAV_OP_VIEW_RESET = 0x803F,
    TAV_OP_VIEW_REGET = 0x8042,
    TAV_OP_VIEW_SET_PROPERTY = 0x8047,
    TAV_OP_VIEW_GET_PROPERTY = 0x8048,
    TAV_OP_VIEW_BUFFER = 0x8050,
    TAV_OP_VIEW_SET = 0x8051,
    TAV_OP_VIEW_RESET_FILE = 0x8053
};

/* Property numbers that travel as decimal text in slot 1. */
enum {
    TAV_PROP_DRIVER_STRING = 29460,
    TAV_PROP_OWNER = 29461,
    TAV_PROP_NAME = 29462,
    TAV_PROP_FIELD_LABEL = 29463,
    TAV_PROP_KEY_COMPONENTS = 29466,
    TAV_PROP_KEY_DUP = 29467,
    TAV_PROP_KEY_OPT = 29468,
    TAV_PROP_KEY_NOCASE = 29469,
    TAV_PROP_KEY_PRIMARY = 29470,
    TAV_PROP_KEY_COMPONENT_FIELD = 29471,
    TAV_PROP_KEY_COMPONENT_ASCENDING = 29472,
    TAV_PROP_VIEW_FILE = 29478,
    TAV_PROP_VIEW_FILE2 = 29514,
    TAV_PROP_RECORD = 29515,
    TAV_PROP_KEY_LABEL = 31745,
    TAV_PROP_KEY_OBJECT = 31851,
    TAV_PROP_BLOB_CONTENTS = 31894,
    TAV_PROP_VIEW_FILTER = 31928,
    TAV_PROP_MEMO_CONTENTS = 31935,
    TAV_PROP_MEMO_OBJECT = 31945,
    TAV_PROP_VIEW_ORDER = 31974
};

#ifdef __cplusplus
}
#endif

#endif /* TAVOREN_BRIDGE_TAVWIRE_H */
