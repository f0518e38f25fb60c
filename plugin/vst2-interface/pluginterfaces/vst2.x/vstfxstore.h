// Layout of the VST2 preset and bank files ("fxp"/"fxb"), written from the publicly
// documented file format. The VST3 wrapper wraps its state in an "FBCh" bank so that
// hosts may swap a VST2 instance for the VST3 one; that is all it needs from here.
// Every field is a big-endian 32-bit integer on disk; the opaque chunk starts at byte 160
// of a bank.
#pragma once

#ifndef VELMORA_VSTFXSTORE_TYPES
#define VELMORA_VSTFXSTORE_TYPES
typedef int VstFxInt32;
#endif

struct fxProgram
{
    VstFxInt32 chunkMagic;   // 'CcnK'
    VstFxInt32 byteSize;     // size of this block, less the first 8 bytes
    VstFxInt32 fxMagic;      // 'FxCk' (parameters) or 'FPCh' (opaque chunk)
    VstFxInt32 version;
    VstFxInt32 fxID;         // the plug-in's unique ID
    VstFxInt32 fxVersion;
    VstFxInt32 numParams;
    char prgName[28];

    union
    {
        float params[1];
        struct
        {
            VstFxInt32 size;
            char chunk[1];
        } data;
    } content;
};

struct fxBank
{
    VstFxInt32 chunkMagic;   // 'CcnK'
    VstFxInt32 byteSize;     // size of this block, less the first 8 bytes
    VstFxInt32 fxMagic;      // 'FxBk' (programs) or 'FBCh' (opaque chunk)
    VstFxInt32 version;
    VstFxInt32 fxID;
    VstFxInt32 fxVersion;
    VstFxInt32 numPrograms;
    VstFxInt32 currentProgram;
    char future[124];

    union
    {
        fxProgram programs[1];
        struct
        {
            VstFxInt32 size;
            char chunk[1];
        } data;
    } content;
};

static_assert (sizeof (int) == 4, "fx store fields are 32-bit");
