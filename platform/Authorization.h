// Administrator authorization: a handle that holds the administrator right, and the start
// of tools with root rights through it. The calls keep the shape and meaning that the
// uninstaller expects (status 0 = success); the work is done by a backend (see
// AuthorizationBackend.h) chosen when a handle is created.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "platform/CredentialPrompt.h"

namespace platform {

using OSStatus = int32_t;
using AuthorizationFlags = uint32_t;

struct AuthorizationOpaqueRef;
using AuthorizationRef = AuthorizationOpaqueRef*;

struct AuthorizationItem {
    const char* name;
    size_t valueLength;
    void* value;
    uint32_t flags;
};

struct AuthorizationItemSet {
    uint32_t count;
    AuthorizationItem* items;
};

using AuthorizationRights = AuthorizationItemSet;
using AuthorizationEnvironment = AuthorizationItemSet;

constexpr AuthorizationFlags kAuthorizationFlagDefaults = 0;
constexpr AuthorizationFlags kAuthorizationFlagInteractionAllowed = 1;
constexpr AuthorizationFlags kAuthorizationFlagExtendRights = 2;
constexpr AuthorizationFlags kAuthorizationFlagPartialRights = 4;
constexpr AuthorizationFlags kAuthorizationFlagDestroyRights = 8;
constexpr AuthorizationFlags kAuthorizationFlagPreAuthorize = 16;

constexpr OSStatus errAuthorizationSuccess = 0;
constexpr OSStatus errAuthorizationInvalidSet = -60001;
constexpr OSStatus errAuthorizationInvalidRef = -60002;
constexpr OSStatus errAuthorizationDenied = -60005;
constexpr OSStatus errAuthorizationCanceled = -60006;
constexpr OSStatus errAuthorizationInteractionNotAllowed = -60007;
constexpr OSStatus errAuthorizationInternal = -60008;
constexpr OSStatus errAuthorizationToolExecuteFailure = -60031;

constexpr const char* kAuthorizationRightAdmin = "system.privilege.admin";
constexpr const char* kAuthorizationEnvironmentUsername = "username";
constexpr const char* kAuthorizationEnvironmentPassword = "password";

// Makes a handle that holds no right yet; with non-empty `rights` and
// kAuthorizationFlagExtendRights, it obtains them at once as AuthorizationCopyRights does
// (and makes no handle when that fails).
OSStatus AuthorizationCreate(const AuthorizationRights* rights, const AuthorizationEnvironment* environment,
                             AuthorizationFlags flags, AuthorizationRef* authorization);

// Obtains the rights named (only "system.privilege.admin" is known), with the credentials
// of the environment ("username", "password") or, when it has none and interaction is
// allowed, by asking the user through the CredentialPrompt port. `authorizedRights` must
// be null.
OSStatus AuthorizationCopyRights(AuthorizationRef authorization, const AuthorizationRights* rights,
                                 const AuthorizationEnvironment* environment, AuthorizationFlags flags,
                                 AuthorizationRights** authorizedRights);

// Starts `pathToTool` with root rights as a child process, with `arguments` (without the
// tool's name, ended by a null entry) as its argument vector, without a shell. With
// `communicationsPipe`, the tool's standard output is a pipe whose read end the caller
// gets there (and closes with fclose); without, it is ours. The child's process id goes
// to `childPid` when it is given, so that the caller can wait for that very process.
// With `workingFolderFd` >= 0 (an open folder, O_PATH will do), the tool starts in that
// folder, so that a relative name it is given is looked up from there. With
// `outputAndErrorsFd` >= 0 (and no communications pipe), the tool's standard output and
// error go there (spawn::OutputCapture), and so does what sudo itself says.
OSStatus AuthorizationExecuteWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                            AuthorizationFlags options, char* const* arguments,
                                            FILE** communicationsPipe, pid_t* childPid = nullptr,
                                            int workingFolderFd = -1, int outputAndErrorsFd = -1);

// Not a call of the Security framework: runs `pathToTool` with root rights as
// AuthorizationExecuteWithPrivileges starts it, and waits for it to end, calling the wait
// hook (WaitHook.h) meanwhile; its wait status (as waitpid() gives it) goes to
// `waitStatus`. With `outputFd` or `errorFd` >= 0 the tool's standard output or error goes
// there (else it is ours). The backend may run the tool through a privileged helper that
// it starts once for the handle, so no child of ours need exist for it.
OSStatus AuthorizationRunWithPrivileges(AuthorizationRef authorization, const char* pathToTool,
                                        AuthorizationFlags options, char* const* arguments, int* waitStatus,
                                        int workingFolderFd = -1, int outputFd = -1, int errorFd = -1);

// Not a call of the Security framework, whose own dialog names the program that asks:
// what the credential prompt shows when this handle asks for rights (the program's name
// and the texts, in the user's language). Set before AuthorizationCopyRights; the user
// name and the failed attempt are filled in for each question. The source is called only
// when a prompt is shown, so a grant that asks nobody (root's) never makes the texts.
OSStatus AuthorizationSetCredentialRequest(AuthorizationRef authorization,
                                           std::function<CredentialRequest()> source);

// Releases the handle and wipes the credentials it holds; with
// kAuthorizationFlagDestroyRights, also what the grant left outside the handle.
OSStatus AuthorizationFree(AuthorizationRef authorization, AuthorizationFlags flags);

}  // namespace platform
