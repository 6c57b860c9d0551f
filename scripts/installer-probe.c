/* What scripts/check-installer asks of Windows itself about the setup program and what it
 * installed (built there with mingw-w64, run under Wine):
 *
 *   installer-probe window TITLE       the visible controls of the window, as a person sees them,
 *                                      one a line: CLASS <tab> STATE <tab> TEXT, where STATE is
 *                                      "checked" or "unchecked" for a check box or an option
 *                                      button, "disabled" for a control that cannot be used, and
 *                                      "-" otherwise; after a list view, the names it shows,
 *                                      each as a control "SysListView32 item"
 *   installer-probe press TITLE TEXT   presses the button of the window whose text is TEXT, as a
 *                                      click would
 *   installer-probe verb ROOT VERB FILE
 *                                      runs the command VERB of Explorer's menu for every file on
 *                                      FILE, as choosing it in that menu does; ROOT (HKLM or HKCU)
 *                                      is where the installation put it
 *   installer-probe program NAME       each running program named NAME, one a line: its
 *                                      command line <tab> the folder it works in
 *   installer-probe shortcut FILE      the shortcut's program, its arguments and the folder it
 *                                      starts the program in, each on a line of its own
 *   installer-probe icon FILE          the images of the program file's icon, one a line:
 *                                      SIZE <tab> BITS PER PIXEL <tab> "png" or "bitmap"
 *   installer-probe manifest FILE      the program file's application manifest
 *
 * TITLE is the whole title of a visible top-level window, blanks at its end left out; a button's
 * TEXT is without its "&". Exit status: 0; 1 when there is no such window, program, icon or
 * manifest; 2 when the window has no such button or the command failed; 3 for a usage error.
 * Texts are written in UTF-8.
 */
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

static void put_utf8_n(const wchar_t *text, int length)
{
    char buffer[16384];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, buffer, sizeof buffer, NULL, NULL);
    if (n > 0) {
        fwrite(buffer, 1, (size_t)n, stdout);
    }
}

static void put_utf8(const wchar_t *text) { put_utf8_n(text, (int)wcslen(text)); }

/* ---- windows and their controls ------------------------------------------------------------ */

struct search {
    const wchar_t *title;
    HWND found;
};

static BOOL CALLBACK find_top_level(HWND window, LPARAM data)
{
    struct search *search = (struct search *)data;
    wchar_t title[512];
    int length;
    if (!IsWindowVisible(window) || (length = GetWindowTextW(window, title, 512)) == 0) {
        return TRUE;
    }
    /* Blanks at the end are not seen (some pages of the setup program add one). */
    while (length > 0 && title[length - 1] == L' ') {
        title[--length] = 0;
    }
    if (wcscmp(title, search->title) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

static HWND top_level(const wchar_t *title)
{
    struct search search = {title, NULL};
    EnumWindows(find_top_level, (LPARAM)&search);
    return search.found;
}

/* The control's text as it shows it, without its "&" and with line ends as blanks: asked of the
 * control itself (GetWindowText does not ask a control of another program, and an edit box's
 * text would be missing). */
static void text_of(HWND control, wchar_t *text, int size)
{
    wchar_t raw[1024] = {0};
    DWORD_PTR ignored;
    int n = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, 1024, (LPARAM)raw, SMTO_ABORTIFHUNG, 2000, &ignored);
    raw[1023] = 0;
    if (raw[0] == 0xFFFF) {
        raw[0] = 0;   /* a picture's resource number, no text */
    }
    for (const wchar_t *c = raw; *c && n + 1 < size; ++c) {
        if (*c != L'&') {
            text[n++] = (*c == L'\r' || *c == L'\n') ? L' ' : *c;
        }
    }
    text[n] = 0;
}

static const wchar_t *state_of(HWND control, const wchar_t *class_name)
{
    if (!IsWindowEnabled(control)) {
        return L"disabled";
    }
    if (wcscmp(class_name, L"Button") == 0) {
        const LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
            type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE) {
            return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"checked" : L"unchecked";
        }
    }
    return L"-";
}

static void put_line(const wchar_t *class_name, const wchar_t *state, const wchar_t *text)
{
    put_utf8(class_name);
    put_utf8(L"\t");
    put_utf8(state);
    put_utf8(L"\t");
    put_utf8(text);
    put_utf8(L"\n");
}

/* The names a list view shows (a file dialog's files, say), each as a line of its own
 * "SysListView32 item". The list belongs to another program: what the list is asked for and
 * what it answers go through that program's memory. */
static void list_items(HWND list)
{
    DWORD id;
    GetWindowThreadProcessId(list, &id);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, id);
    if (!process) {
        return;
    }
    const SIZE_T text_size = 1024 * sizeof(wchar_t);
    BYTE *remote = VirtualAllocEx(process, NULL, sizeof(LVITEMW) + text_size, MEM_COMMIT, PAGE_READWRITE);
    if (remote) {
        const LRESULT count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            LVITEMW item;
            wchar_t text[1024];
            SIZE_T done;
            DWORD_PTR length = 0;
            memset(&item, 0, sizeof item);
            item.iSubItem = 0;
            item.pszText = (LPWSTR)(remote + sizeof item);
            item.cchTextMax = 1024;
            if (!WriteProcessMemory(process, remote, &item, sizeof item, &done) ||
                !SendMessageTimeoutW(list, LVM_GETITEMTEXTW, (WPARAM)i, (LPARAM)remote, SMTO_ABORTIFHUNG,
                                     2000, &length) ||
                !ReadProcessMemory(process, remote + sizeof item, text, text_size, &done)) {
                break;
            }
            text[length < 1024 ? length : 1023] = 0;
            put_line(L"SysListView32 item", L"-", text);
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
}

static BOOL CALLBACK list_control(HWND control, LPARAM data)
{
    wchar_t class_name[64], text[1024];
    (void)data;
    if (!IsWindowVisible(control)) {
        return TRUE;
    }
    GetClassNameW(control, class_name, 64);
    text_of(control, text, 1024);
    put_line(class_name, state_of(control, class_name), text);
    if (wcscmp(class_name, L"SysListView32") == 0) {
        list_items(control);
    }
    return TRUE;
}

struct press {
    const wchar_t *text;
    HWND found;
};

static BOOL CALLBACK find_button(HWND control, LPARAM data)
{
    struct press *press = (struct press *)data;
    wchar_t class_name[64], text[1024];
    if (!IsWindowVisible(control)) {
        return TRUE;
    }
    GetClassNameW(control, class_name, 64);
    text_of(control, text, 1024);
    if (wcscmp(class_name, L"Button") == 0 && wcscmp(text, press->text) == 0) {
        press->found = control;
        return FALSE;
    }
    return TRUE;
}

/* ---- Explorer's menu for every file --------------------------------------------------------- */

static int run_verb(const wchar_t *root, const wchar_t *verb, const wchar_t *file)
{
    /* The commands for every file are those of the class "*", which Explorer offers beside the
     * file type's own. Windows finds the class in HKEY_CLASSES_ROOT, which shows the user's own
     * classes over the machine's; Wine's shows only the machine's, so the class is taken from the
     * Classes key of the installation's mode. */
    HKEY classes;
    SHELLEXECUTEINFOW info;
    const HKEY base = wcscmp(root, L"HKCU") == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (RegOpenKeyExW(base, L"Software\\Classes\\*", 0, KEY_READ, &classes) != ERROR_SUCCESS) {
        fputs("installer-probe: there is no class for every file\n", stderr);
        return 2;
    }
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_CLASSKEY;
    info.hkeyClass = classes;
    info.lpVerb = verb;
    info.lpFile = file;
    info.nShow = SW_SHOWNORMAL;
    const BOOL done = ShellExecuteExW(&info);
    const DWORD error = GetLastError();
    RegCloseKey(classes);
    if (!done) {
        fprintf(stderr, "installer-probe: the command failed (error %lu)\n", error);
        return 2;
    }
    return 0;
}

/* ---- running programs ----------------------------------------------------------------------- */

/* The process parameters as Windows lays them out, as far as the current folder (the public
 * header leaves that part out as reserved). */
struct process_parameters {
    BYTE reserved[56];
    UNICODE_STRING current_folder;
    HANDLE current_folder_handle;
    UNICODE_STRING dll_path;
    UNICODE_STRING image_path;
    UNICODE_STRING command_line;
};

static BOOL put_remote_text(HANDLE process, const UNICODE_STRING *text)
{
    wchar_t buffer[8192];
    SIZE_T got;
    if (text->Length > sizeof buffer ||
        !ReadProcessMemory(process, text->Buffer, buffer, text->Length, &got)) {
        return FALSE;
    }
    put_utf8_n(buffer, text->Length / 2);
    return TRUE;
}

/* Read from the program's own memory, where Windows keeps what it was started with and the
 * folder it works in. */
static BOOL describe_program(DWORD id)
{
    PROCESS_BASIC_INFORMATION basic;
    PEB peb;
    struct process_parameters parameters;
    SIZE_T got;
    ULONG length;
    BOOL ok = FALSE;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (!process) {
        return FALSE;
    }
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &length) == 0 &&
        ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, &got) &&
        ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, &got) &&
        put_remote_text(process, &parameters.command_line)) {
        put_utf8(L"\t");
        put_remote_text(process, &parameters.current_folder);
        put_utf8(L"\n");
        ok = TRUE;
    }
    CloseHandle(process);
    return ok;
}

static int describe_programs(const wchar_t *name)
{
    PROCESSENTRY32W entry;
    int found = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 1;
    }
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) == 0 && describe_program(entry.th32ProcessID)) {
            ++found;
        }
    }
    CloseHandle(snapshot);
    return found ? 0 : 1;
}

/* ---- shortcuts ------------------------------------------------------------------------------ */

static int shortcut(const wchar_t *file)
{
    IShellLinkW *link = NULL;
    IPersistFile *persist = NULL;
    wchar_t text[MAX_PATH * 4];
    int status = 1;
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW,
                                   (void **)&link)) &&
        SUCCEEDED(link->lpVtbl->QueryInterface(link, &IID_IPersistFile, (void **)&persist)) &&
        SUCCEEDED(persist->lpVtbl->Load(persist, file, STGM_READ))) {
        text[0] = 0;
        link->lpVtbl->GetPath(link, text, MAX_PATH * 4, NULL, SLGP_RAWPATH);
        put_utf8(text);
        put_utf8(L"\n");
        text[0] = 0;
        link->lpVtbl->GetArguments(link, text, MAX_PATH * 4);
        put_utf8(text);
        put_utf8(L"\n");
        text[0] = 0;
        link->lpVtbl->GetWorkingDirectory(link, text, MAX_PATH * 4);
        put_utf8(text);
        put_utf8(L"\n");
        status = 0;
    }
    if (persist) {
        persist->lpVtbl->Release(persist);
    }
    if (link) {
        link->lpVtbl->Release(link);
    }
    return status;
}

/* ---- a program file's resources ------------------------------------------------------------- */

#pragma pack(push, 2)
struct group_entry {
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

static BOOL CALLBACK first_name(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR found)
{
    (void)module;
    (void)type;
    *(LPWSTR *)found = IS_INTRESOURCE(name) ? name : _wcsdup(name);
    return FALSE;
}

static const BYTE *resource(HMODULE module, LPCWSTR name, LPCWSTR type, DWORD *size)
{
    HRSRC found = FindResourceW(module, name, type);
    HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
    *size = found ? SizeofResource(module, found) : 0;
    return loaded ? (const BYTE *)LockResource(loaded) : NULL;
}

static int icon_images(HMODULE module)
{
    LPWSTR group = NULL;
    DWORD size;
    EnumResourceNamesW(module, RT_GROUP_ICON, first_name, (LONG_PTR)&group);
    const BYTE *directory = group ? resource(module, group, RT_GROUP_ICON, &size) : NULL;
    if (!directory || size < 6) {
        return 1;
    }
    const WORD count = *(const WORD *)(directory + 4);
    for (WORD i = 0; i < count && 6 + (i + 1) * sizeof(struct group_entry) <= size; ++i) {
        struct group_entry entry;
        DWORD bytes;
        memcpy(&entry, directory + 6 + i * sizeof entry, sizeof entry);
        const BYTE *image = resource(module, MAKEINTRESOURCEW(entry.id), RT_ICON, &bytes);
        printf("%d\t%d\t%s\n", entry.width ? entry.width : 256, entry.bits,
               image && bytes >= 8 && memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0 ? "png" : "bitmap");
    }
    return 0;
}

static int manifest(HMODULE module)
{
    DWORD size;
    const BYTE *text = resource(module, MAKEINTRESOURCEW(1), RT_MANIFEST, &size);
    if (!text) {
        return 1;
    }
    fwrite(text, 1, size, stdout);
    return 0;
}

static int resources(const wchar_t *what, const wchar_t *file)
{
    HMODULE module = LoadLibraryExW(file, NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    int status;
    if (!module) {
        fprintf(stderr, "installer-probe: cannot read the program file (error %lu)\n", GetLastError());
        return 1;
    }
    status = wcscmp(what, L"icon") == 0 ? icon_images(module) : manifest(module);
    FreeLibrary(module);
    return status;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && wcscmp(argv[1], L"window") == 0) {
        HWND window = top_level(argv[2]);
        if (!window) {
            return 1;
        }
        EnumChildWindows(window, list_control, 0);
        return 0;
    }
    if (argc == 4 && wcscmp(argv[1], L"press") == 0) {
        HWND window = top_level(argv[2]);
        struct press press = {argv[3], NULL};
        if (!window) {
            return 1;
        }
        EnumChildWindows(window, find_button, (LPARAM)&press);
        if (!press.found || !IsWindowEnabled(press.found)) {
            return 2;
        }
        /* Posted, as a click is: the press may end the program that owns the window. */
        PostMessageW(press.found, BM_CLICK, 0, 0);
        return 0;
    }
    if (argc == 5 && wcscmp(argv[1], L"verb") == 0) {
        return run_verb(argv[2], argv[3], argv[4]);
    }
    if (argc == 3 && wcscmp(argv[1], L"program") == 0) {
        return describe_programs(argv[2]);
    }
    if (argc == 3 && wcscmp(argv[1], L"shortcut") == 0) {
        return shortcut(argv[2]);
    }
    if (argc == 3 && (wcscmp(argv[1], L"icon") == 0 || wcscmp(argv[1], L"manifest") == 0)) {
        return resources(argv[1], argv[2]);
    }
    fputs("usage: installer-probe window TITLE | press TITLE TEXT | verb ROOT VERB FILE |\n"
          "       program NAME | shortcut FILE | icon FILE | manifest FILE\n", stderr);
    return 3;
}
