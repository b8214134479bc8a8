-- Ardour as a MIDI Time Code master, headless (ardour7-lua), for the Follow MTC
-- end-to-end run: a new session on the running JACK server, sending MTC on its
-- "MTC out" port and its own LTC on "LTC-Out" while rolling; its transport rolls
-- from 01:00:00:00, locates while rolling to 02:00:00:00 and stops.
--   ARDOUR_SESSION   folder for the session (made here)
--   ARDOUR_FPS       25 or 29.97df
--   ARDOUR_CLIENT    its JACK client name
--   ARDOUR_READY     a file written once its ports are there (the script connects them)
--   ARDOUR_GO        a file to wait for before the transport rolls
local dir = os.getenv ("ARDOUR_SESSION")
local fps = os.getenv ("ARDOUR_FPS") or "25"
local client = os.getenv ("ARDOUR_CLIENT") or "ardour-master"
local ready = os.getenv ("ARDOUR_READY")
local go = os.getenv ("ARDOUR_GO")

local function exists (path)
	local f = io.open (path, "r")
	if f then f:close () return true end
	return false
end

AudioEngine:set_backend ("JACK", client, "")
local s = create_session (dir, "master", 48000)
assert (s, "no session")
s:cfg ():set_timecode_format (fps == "25" and Timecode.TimecodeFormat.TC25 or Timecode.TimecodeFormat.TC2997DF)
ARDOUR.config ():set_send_mtc (true)
ARDOUR.config ():set_send_ltc (true)
ARDOUR.config ():set_ltc_send_continuously (false)

if ready then
	local f = io.open (ready, "w")
	f:write ("ready\n")
	f:close ()
end
for _ = 1, 300 do
	if not go or exists (go) then break end
	sleep (0.1)
end

-- Positions in samples at 48 kHz: one hour, two hours of the session's timecode (drop
-- frame numbering runs 3.6 ms behind the clock per hour).
local frame = fps == "25" and 48000 / 25 or 48000 * 1001 / 30000
local function at (hours) return math.floor ((fps == "25" and hours * 3600 * 25 or hours * 107892) * frame + 0.5) end

sleep (0.5)
s:request_locate (at (1), false, ARDOUR.LocateTransportDisposition.MustRoll, ARDOUR.TransportRequestSource.TRS_UI)
sleep (10)
s:request_locate (at (2), false, ARDOUR.LocateTransportDisposition.MustRoll, ARDOUR.TransportRequestSource.TRS_UI)
sleep (5)
s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep (2)
print ("ardour-master: stopped at " .. s:transport_sample ())
close_session ()
