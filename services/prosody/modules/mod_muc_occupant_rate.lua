-- Limits how fast one occupant may post into a group, so that a member's runaway client cannot
-- flood the room. Owners and admins (the teacher, and the platform's relay account, which posts
-- on behalf of every viewer) are not limited.
--
-- Each occupant's account has a bucket of `muc_occupant_rate_burst` messages that refills at
-- `muc_occupant_rate` messages a second. A message over the limit is not passed on; its sender
-- gets an error of type "wait" with the condition <policy-violation/>.

local st = require "util.stanza";
local throttle = require "util.throttle";

local rate = module:get_option_number("muc_occupant_rate", 2);
local burst = module:get_option_number("muc_occupant_rate_burst", 10);

local unlimited = { owner = true, admin = true };

-- One bucket per room and account, kept while the room is in memory (leaving and entering again
-- does not refill it). Members-only rooms keep this to a few accounts each.
local buckets = setmetatable({}, { __mode = "k" });

local function bucket_for(room, account)
	local room_buckets = buckets[room];
	if room_buckets == nil then
		room_buckets = {};
		buckets[room] = room_buckets;
	end
	local bucket = room_buckets[account];
	if bucket == nil then
		bucket = throttle.create(burst, burst / rate);
		room_buckets[account] = bucket;
	end
	return bucket;
end

module:hook("muc-occupant-groupchat", function(event)
	local occupant = event.occupant;
	if occupant == nil then
		return;
	end
	local room = event.room;
	if unlimited[room:get_affiliation(occupant.bare_jid) or "none"] then
		return;
	end
	if not bucket_for(room, occupant.bare_jid):poll(1) then
		module:log("debug", "%s posts too fast in %s", occupant.bare_jid, room.jid);
		event.origin.send(st.error_reply(event.stanza, "wait", "policy-violation",
			"You are sending messages too fast"));
		return true;
	end
end, 40);

