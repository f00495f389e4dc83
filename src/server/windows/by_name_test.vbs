' A scripting client of the reference server: creates it by its ProgID and
' calls it by name only, through IDispatch. Wine's cscript shows no run-time
' error and exits 0 whatever happens, so the script counts its own failures
' and quits with their number.
Option Explicit
Dim failures, server, firme, status, lista
failures = 0

Sub Check(ok, what)
  If Not ok Then
    failures = failures + 1
    WScript.Echo "FAIL: " & what
  End If
End Sub

On Error Resume Next

Set server = CreateObject("VostelServer.VostelObject")
Check Err.Number = 0, "CreateObject: " & Hex(Err.Number) & " " & Err.Description
Err.Clear

server.GetFirme firme
Check Err.Number = 0, "GetFirme: " & Hex(Err.Number) & " " & Err.Description
Err.Clear
' An array of strings (vbArray + vbString): Wine's VBScript can neither
' index nor bound an array typed so, so its type is what the script checks.
Check VarType(firme) = vbArray + vbString, "GetFirme answers a string array, not VarType " & VarType(firme)
Err.Clear

' A list query: its status is typed LONG, its list a variant.
server.GetMonede status, lista
Check Err.Number = 0, "GetMonede: " & Hex(Err.Number) & " " & Err.Description
Err.Clear
Check status = 0, "GetMonede reports success (0), not " & status
Check IsArray(lista), "GetMonede answers a list"

' A failing operation reaches the script with the server's description.
server.Reserved10
Check Err.Number <> 0, "Reserved10 fails"
Check InStr(Err.Description, "10") > 0, "Reserved10's failure carries the server's description: " & Err.Description
Err.Clear

Set server = Nothing
WScript.Echo failures & " failures"
WScript.Quit failures
