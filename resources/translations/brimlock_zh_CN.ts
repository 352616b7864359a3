<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
    <context>
        <name>AboutDialog</name>
        <message>
            <source>About Tolvane</source>
            <translation>关于 Tolvane</translation>
        </message>
        <message>
            <source>Version: </source>
            <translation>版本：</translation>
        </message>
        <message>
            <source>Copy version info</source>
            <translation>复制版本信息</translation>
        </message>
        <message>
            <source>Released under the terms of the &lt;a href="https://tolvane.app/license"&gt;Tolvane licence&lt;/a&gt;.</source>
            <translation>依照 &lt;a href="https://tolvane.app/license"&gt;Tolvane 许可证&lt;/a&gt;的条款发布。</translation>
        </message>
        <message>
            <source>Code Contributors</source>
            <translation>代码贡献者</translation>
        </message>
        <message>
            <source>Icons from the &lt;a href="https://tolvane.app/icons"&gt;Tolvane icon set&lt;/a&gt;.</source>
            <translation>图标来自 &lt;a href="https://tolvane.app/icons"&gt;Tolvane 图标集&lt;/a&gt;。</translation>
        </message>
        <message>
            <source>Important Developers</source>
            <translation>主要开发者</translation>
        </message>
        <message>
            <source>&amp;Close</source>
            <translation>关闭(&amp;C)</translation>
        </message>
    </context>
    <context>
        <name>ActionDialog</name>
        <message>
            <source>Configure Action</source>
            <translation>配置操作</translation>
        </message>
        <message>
            <source>When the hotkey is pressed</source>
            <translation>按下热键时</translation>
        </message>
        <message>
            <source>When the hotkey is released</source>
            <translation>松开热键时</translation>
        </message>
        <message>
            <source>Press key(s)</source>
            <translation>按下按键</translation>
        </message>
        <message>
            <source>Release key(s)</source>
            <translation>松开按键</translation>
        </message>
        <message>
            <source>Press and release key(s)</source>
            <translation>按下并松开按键</translation>
        </message>
        <message>
            <source>Switch to a computer</source>
            <translation>切换到一台电脑</translation>
        </message>
        <message>
            <source>Switch in a direction</source>
            <translation>朝一个方向切换</translation>
        </message>
        <message>
            <source>Switch to next computer</source>
            <translation>切换到下一台电脑</translation>
        </message>
        <message>
            <source>Modify the cursor lock</source>
            <translation>更改光标锁定</translation>
        </message>
        <message>
            <source>Restart the server</source>
            <translation>重启服务器</translation>
        </message>
        <message>
            <source>Switch to the computer on the left</source>
            <translation>切换到左侧的电脑</translation>
        </message>
        <message>
            <source>Switch to the computer on the right</source>
            <translation>切换到右侧的电脑</translation>
        </message>
        <message>
            <source>Switch to the computer above</source>
            <translation>切换到上方的电脑</translation>
        </message>
        <message>
            <source>Switch to the computer below</source>
            <translation>切换到下方的电脑</translation>
        </message>
        <message>
            <source>Toggle the cursor lock</source>
            <translation>切换光标锁定</translation>
        </message>
        <message>
            <source>Enable the cursor lock</source>
            <translation>启用光标锁定</translation>
        </message>
        <message>
            <source>Disable the cursor lock</source>
            <translation>停用光标锁定</translation>
        </message>
        <message>
            <source>Computers to receive this event</source>
            <translation>接收此事件的电脑</translation>
        </message>
        <message>
            <source>Switch to %1</source>
            <translation>切换到 %1</translation>
        </message>
    </context>
    <context>
        <name>ClientConfigDialog</name>
        <message>
            <source>Client Configuration</source>
            <translation>客户端配置</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Allow the client to slow the rate it attempts to reconnect to the server when connections attempts are failing. The delay between connection attempts will  start at 1 second intervals and can be a maxium of 5 minutes between connection attempts.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;连接尝试一再失败时，允许客户端放慢重新连接服务器的频率。两次连接尝试之间的间隔从 1 秒开始，最长可达 5 分钟。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>Use dynamic reconnection time based on connection attempts</source>
            <translation>根据连接尝试动态调整重新连接时间</translation>
        </message>
        <message>
            <source>Use server's keyboard language on this computer</source>
            <translation>在此电脑上使用服务器的键盘语言</translation>
        </message>
        <message>
            <source>Scroll Modifiers</source>
            <translation>滚动修饰</translation>
        </message>
        <message>
            <source>Horizontal Scroll</source>
            <translation>水平滚动</translation>
        </message>
        <message>
            <source>Invert</source>
            <translation>反转</translation>
        </message>
        <message>
            <source>Scale</source>
            <translation>缩放</translation>
        </message>
        <message>
            <source>Vertical Scroll</source>
            <translation>垂直滚动</translation>
        </message>
        <message>
            <source>Clear Server History</source>
            <translation>清除服务器历史</translation>
        </message>
    </context>
    <context>
        <name>ComputerSettingsDialog</name>
        <message>
            <source>Computer settings</source>
            <translation>电脑设置</translation>
        </message>
        <message>
            <source>Computer Info</source>
            <translation>电脑信息</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>名称</translation>
        </message>
        <message>
            <source>Modifier Keys</source>
            <translation>修饰键</translation>
        </message>
        <message>
            <source>M&amp;eta</source>
            <translation>M&amp;eta</translation>
        </message>
        <message>
            <source>Shift</source>
            <translation>Shift</translation>
        </message>
        <message>
            <source>Ctrl</source>
            <translation>Ctrl</translation>
        </message>
        <message>
            <source>Alt</source>
            <translation>Alt</translation>
        </message>
        <message>
            <source>Meta</source>
            <translation>Meta</translation>
        </message>
        <message>
            <source>Super</source>
            <translation>Super</translation>
        </message>
        <message>
            <source>Alt Gr</source>
            <translation>Alt Gr</translation>
        </message>
        <message>
            <source>None</source>
            <translation>无</translation>
        </message>
        <message>
            <source>&amp;Shift</source>
            <translation>&amp;Shift</translation>
        </message>
        <message>
            <source>&amp;Ctrl</source>
            <translation>&amp;Ctrl</translation>
        </message>
        <message>
            <source>S&amp;uper</source>
            <translation>S&amp;uper</translation>
        </message>
        <message>
            <source>Alt &amp;Gr</source>
            <translation>Alt &amp;Gr</translation>
        </message>
        <message>
            <source>Al&amp;t</source>
            <translation>Al&amp;t</translation>
        </message>
        <message>
            <source>Dead Corners</source>
            <translation>死角</translation>
        </message>
        <message>
            <source>Top Left</source>
            <translation>左上</translation>
        </message>
        <message>
            <source>Top Right</source>
            <translation>右上</translation>
        </message>
        <message>
            <source>Corner si&amp;ze</source>
            <translation>角落大小(&amp;Z)</translation>
        </message>
        <message>
            <source>Bottom Left</source>
            <translation>左下</translation>
        </message>
        <message>
            <source>Bottom Right</source>
            <translation>右下</translation>
        </message>
        <message>
            <source>Fixes</source>
            <translation>修正</translation>
        </message>
        <message>
            <source>SCROLL LOCK key</source>
            <translation>SCROLL LOCK 键</translation>
        </message>
        <message>
            <source>CAPS LOCK key</source>
            <translation>CAPS LOCK 键</translation>
        </message>
        <message>
            <source>NUM LOCK key</source>
            <translation>NUM LOCK 键</translation>
        </message>
        <message>
            <source>XTest for Xinerama</source>
            <translation>适用于 Xinerama 的 XTest</translation>
        </message>
        <message>
            <source>Weaken X11 Focus</source>
            <translation>减弱 X11 焦点</translation>
        </message>
        <message>
            <source>X11 computers Only, When enabled the client will not give focus to its focused window as soon as the client is switched to. This can help prevent unwanted focus stealing with some X11 setups.</source>
            <translation>仅限 X11 电脑。启用后，切换到客户端时，客户端不会立即把焦点交给其当前窗口。这有助于避免某些 X11 环境中意外的焦点抢夺。</translation>
        </message>
        <message>
            <source>Aliases</source>
            <translation>别名</translation>
        </message>
        <message>
            <source>&amp;Add</source>
            <translation>添加(&amp;A)</translation>
        </message>
        <message>
            <source>&amp;Remove</source>
            <translation>移除(&amp;R)</translation>
        </message>
        <message>
            <source>Computer name is empty</source>
            <translation>电脑名称为空</translation>
        </message>
        <message>
            <source>The computer name cannot be empty. Please either fill in a name or cancel the dialog.</source>
            <translation>电脑名称不能为空。请填写名称，或取消此对话框。</translation>
        </message>
        <message>
            <source>Computer name matches alias</source>
            <translation>电脑名称与别名相同</translation>
        </message>
        <message>
            <source>The computer name cannot be the same as an alias. Please either remove the alias or change the computer name.</source>
            <translation>电脑名称不能与别名相同。请移除该别名，或更改电脑名称。</translation>
        </message>
    </context>
    <context>
        <name>ComputerSetupModel</name>
        <message>
            <source>&lt;center&gt;Computer: &lt;b&gt;%1&lt;/b&gt;&lt;/center&gt;&lt;br&gt;Double click to edit settings&lt;br&gt;Drag computer to the trashcan to remove it</source>
            <translation>&lt;center&gt;电脑：&lt;b&gt;%1&lt;/b&gt;&lt;/center&gt;&lt;br&gt;双击可编辑设置&lt;br&gt;把电脑拖到垃圾桶即可移除</translation>
        </message>
        <message>
            <source>Unnamed</source>
            <translation>未命名</translation>
        </message>
    </context>
    <context>
        <name>FingerprintDialog</name>
        <message>
            <source>Compare the fingerprints in this dialog to those on the %1.
Only connect if they match!</source>
            <translation>请将此对话框中的指纹与%1上显示的指纹进行比对。
只有两者一致时才连接！</translation>
        </message>
        <message>
            <source>client</source>
            <translation>客户端</translation>
        </message>
        <message>
            <source>server</source>
            <translation>服务器</translation>
        </message>
        <message>
            <source>New client connecting</source>
            <translation>新客户端正在连接</translation>
        </message>
        <message>
            <source>Connecting to a new server</source>
            <translation>正在连接新服务器</translation>
        </message>
        <message>
            <source>
Trust client and allow connection?
</source>
            <translation>
信任此客户端并允许连接吗？
</translation>
        </message>
        <message>
            <source>
Do you want to connect to the server?
</source>
            <translation>
要连接到此服务器吗？
</translation>
        </message>
        <message>
            <source>
Trust the client at %1 and allow the connection?
</source>
            <translation>
信任位于 %1 的客户端并允许连接吗？
</translation>
        </message>
        <message>
            <source>
Do you want to connect to the server at %1?
</source>
            <translation>
要连接到位于 %1 的服务器吗？
</translation>
        </message>
        <message>
            <source>Local Fingerprints</source>
            <translation>本机指纹</translation>
        </message>
        <message>
            <source>Local computer's fingerprint</source>
            <translation>本机的指纹</translation>
        </message>
        <message>
            <source>Show image</source>
            <translation>显示图像</translation>
        </message>
        <message>
            <source>Display the fingerprint as an image</source>
            <translation>以图像显示指纹</translation>
        </message>
        <message>
            <source>Show hash</source>
            <translation>显示哈希</translation>
        </message>
        <message>
            <source>Display the fingerprint as a hash</source>
            <translation>以哈希值显示指纹</translation>
        </message>
        <message>
            <source>Server Fingerprint</source>
            <translation>服务器指纹</translation>
        </message>
        <message>
            <source>Client Fingerprint</source>
            <translation>客户端指纹</translation>
        </message>
    </context>
    <context>
        <name>FingerprintPreview</name>
        <message>
            <source>Invalid hash format</source>
            <translation>哈希格式无效</translation>
        </message>
    </context>
    <context>
        <name>HelpDialog</name>
        <message>
            <source>%1 Help</source>
            <translation>%1 帮助</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>关闭</translation>
        </message>
    </context>
    <context>
        <name>HotkeyDialog</name>
        <message>
            <source>Hotkey</source>
            <translation>热键</translation>
        </message>
        <message>
            <source>Press the keys for the hotkey:</source>
            <translation>请按下热键的按键：</translation>
        </message>
    </context>
    <context>
        <name>LogDock</name>
        <message>
            <source>Log</source>
            <translation>日志</translation>
        </message>
        <message>
            <source>Close Log</source>
            <translation>关闭日志</translation>
        </message>
        <message>
            <source>Attach to window</source>
            <translation>附加到窗口</translation>
        </message>
        <message>
            <source>Detach from window</source>
            <translation>从窗口分离</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>Your current TLS key is smaller than the minimum allowed size, A new key 2048-bit key will be generated.</source>
            <translation>当前的 TLS 密钥小于允许的最小长度，将生成新的 2048 位密钥。</translation>
        </message>
        <message>
            <source>The TLS certificate was not usable and a new one has been made. Computers that trusted the old one must accept the new fingerprint.

The old certificate is kept in %1.</source>
            <translation>TLS 证书无法使用，已创建新证书。曾信任旧证书的电脑必须接受新的指纹。

旧证书保存在 %1。</translation>
        </message>
        <message>
            <source>invalid certificate, generating a new one</source>
            <translation>证书无效，正在生成新证书</translation>
        </message>
        <message>
            <source>The Core executable could not be started.
Please check if you have sufficient permissions to run %1.</source>
            <translation>无法启动核心程序。
请检查你是否有足够的权限运行 %1。</translation>
        </message>
        <message>
            <source>
Additionally, check you are able to %1 the server config file: %2</source>
            <translation>
另外，请检查你能否%1服务器配置文件：%2</translation>
        </message>
        <message>
            <source>read</source>
            <translation>读取</translation>
        </message>
        <message>
            <source>read and write</source>
            <translation>读写</translation>
        </message>
        <message>
            <source>%1 Connection Error</source>
            <translation>%1 连接错误</translation>
        </message>
        <message>
            <source>&lt;p&gt;Failed to connect to the server '%1'.&lt;/p&gt;&lt;p&gt;A Client with your name is already connected to the server.&lt;/p&gt;Please ensure that you're using a unique name and that only a single instance of the client process is running.&lt;/p&gt;</source>
            <translation>&lt;p&gt;无法连接到服务器“%1”。&lt;/p&gt;&lt;p&gt;已有一个同名客户端连接到该服务器。&lt;/p&gt;请确认你使用的名称是唯一的，并且只运行了一个客户端进程。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>Missing Keyboard Layouts</source>
            <translation>缺少键盘布局</translation>
        </message>
        <message>
            <source>&lt;p&gt;Keyboard layout support requires matching layouts on all computers. The following layouts from the other computer are not installed on this computer:&lt;/p&gt;&lt;p&gt;&lt;b&gt;%1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Please install them to enable support for these layouts.&lt;/p&gt;</source>
            <translation>&lt;p&gt;键盘布局支持要求所有电脑上的布局一致。另一台电脑上的以下布局未在此电脑上安装：&lt;/p&gt;&lt;p&gt;&lt;b&gt;%1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;请安装这些布局以启用对它们的支持。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>Don't show this again</source>
            <translation>不再显示</translation>
        </message>
        <message>
            <source>The settings file %1 is a folder, not a file, so %2 cannot keep its settings or start sharing. Move that folder away or remove it, then start %2 again.</source>
            <translation>设置文件 %1 是一个文件夹而不是文件，因此 %2 无法保存设置，也无法开始共享。请将该文件夹移走或删除，然后重新启动 %2。</translation>
        </message>
        <message>
            <source>The settings file %1 cannot be written, so changes will not be kept. Sharing works with the settings as they are. To keep changes, make the file writable, or move it away, then start %2 again.</source>
            <translation>无法写入设置文件 %1，因此所做的更改不会被保存。共享仍按现有设置运行。若要保存更改，请使该文件可写，或将其移走，然后重新启动 %2。</translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message>
            <source>%1 is already running</source>
            <translation>%1 已在运行</translation>
        </message>
        <message>
            <source>Please drag %1 to the Applications folder, and open it from there.</source>
            <translation>请将 %1 拖到“应用程序”文件夹，然后从那里打开。</translation>
        </message>
        <message>
            <source>fatal error</source>
            <translation>严重错误</translation>
        </message>
        <message>
            <source>&lt;p&gt;Please &lt;a href="%1"&gt;report a bug&lt;/a&gt; and copy/paste the following error:&lt;/p&gt;&lt;pre&gt;v%2
%3
%4&lt;/pre&gt;</source>
            <translation>&lt;p&gt;请&lt;a href="%1"&gt;报告此问题&lt;/a&gt;，并复制粘贴以下错误：&lt;/p&gt;&lt;pre&gt;v%2
%3
%4&lt;/pre&gt;</translation>
        </message>
        <message>
            <source>&lt;p&gt;Sorry, a fatal error has occurred and the application must now exit.&lt;/p&gt;
</source>
            <translation>&lt;p&gt;抱歉，发生了严重错误，程序必须退出。&lt;/p&gt;
</translation>
        </message>
        <message>
            <source>&lt;p&gt;Sorry, a critical error has occurred.&lt;/p&gt;
</source>
            <translation>&lt;p&gt;抱歉，发生了严重错误。&lt;/p&gt;
</translation>
        </message>
        <message>
            <source>The settings file %1 cannot be read, and it could not be moved aside. Move or remove the file, then start %2 again.</source>
            <translation>无法读取设置文件 %1，也无法将其移到一旁。请移动或删除该文件，然后重新启动 %2。</translation>
        </message>
        <message>
            <source>The settings file %1 could not be read. It has been kept as %2, and %3 starts again from its default settings.</source>
            <translation>无法读取设置文件 %1。它已保存为 %2，%3 将以默认设置重新开始。</translation>
        </message>
    </context>
    <context>
        <name>SearchWidget</name>
        <message>
            <source>Search</source>
            <translation>搜索</translation>
        </message>
        <message>
            <source>Find next</source>
            <translation>查找下一个</translation>
        </message>
        <message>
            <source>Find previous</source>
            <translation>查找上一个</translation>
        </message>
        <message>
            <source>Find...</source>
            <translation>查找…</translation>
        </message>
    </context>
    <context>
        <name>ServerConfigDialog</name>
        <message>
            <source>Layout not saved</source>
            <translation>布局未保存</translation>
        </message>
        <message>
            <source>The computer name or alias &quot;%1&quot; may hold only letters, digits, &quot;_&quot;, &quot;-&quot; and &quot;.&quot;, at most 255 of them.</source>
            <translation>电脑名称或别名“%1”只能包含字母、数字、“_”、“-”和“.”，最多 255 个字符。</translation>
        </message>
        <message>
            <source>The computer name or alias &quot;%1&quot; is given more than once (letter case does not count).</source>
            <translation>电脑名称或别名“%1”出现了不止一次（不区分大小写）。</translation>
        </message>
        <message>
            <source>The modifier keys of &quot;%1&quot; are mapped to unknown keys.</source>
            <translation>“%1”的修饰键被映射到了未知的按键。</translation>
        </message>
        <message>
            <source>The corner size of &quot;%1&quot; must be from 0 to %2.</source>
            <translation>“%1”的角落大小必须在 0 到 %2 之间。</translation>
        </message>
        <message>
            <source>Server Configuration</source>
            <translation>服务器配置</translation>
        </message>
        <message>
            <source>Computers</source>
            <translation>电脑</translation>
        </message>
        <message>
            <source>Drag a computer from the grid to the trashcan to remove it.</source>
            <translation>把电脑从网格拖到垃圾桶即可移除。</translation>
        </message>
        <message>
            <source>Configure the layout of your computer displays by dragging to where you want.</source>
            <translation>把电脑的显示器拖到你想要的位置，以配置布局。</translation>
        </message>
        <message>
            <source>Drag to the grid to add a new computer.</source>
            <translation>拖到网格中以添加新电脑。</translation>
        </message>
        <message>
            <source>Hotkeys</source>
            <translation>热键</translation>
        </message>
        <message>
            <source>&amp;Hotkeys</source>
            <translation>热键(&amp;H)</translation>
        </message>
        <message>
            <source>&amp;New</source>
            <translation>新建(&amp;N)</translation>
        </message>
        <message>
            <source>&amp;Edit</source>
            <translation>编辑(&amp;E)</translation>
        </message>
        <message>
            <source>&amp;Remove</source>
            <translation>移除(&amp;R)</translation>
        </message>
        <message>
            <source>A&amp;ctions</source>
            <translation>操作(&amp;C)</translation>
        </message>
        <message>
            <source>Ne&amp;w</source>
            <translation>新建(&amp;W)</translation>
        </message>
        <message>
            <source>E&amp;dit</source>
            <translation>编辑(&amp;D)</translation>
        </message>
        <message>
            <source>Re&amp;move</source>
            <translation>移除(&amp;M)</translation>
        </message>
        <message>
            <source>Advanced</source>
            <translation>高级</translation>
        </message>
        <message>
            <source>&amp;Misc</source>
            <translation>其他(&amp;M)</translation>
        </message>
        <message>
            <source>Disable lock to computer (scroll lock key)</source>
            <translation>停用锁定到电脑（Scroll Lock 键）</translation>
        </message>
        <message>
            <source>Enable lock to computer at startup</source>
            <translation>启动时锁定到电脑</translation>
        </message>
        <message>
            <source>Use &amp;relative mouse movements</source>
            <translation>使用相对鼠标移动(&amp;R)</translation>
        </message>
        <message>
            <source>Don't take &amp;foreground window (Windows only)</source>
            <translation>不抢占前台窗口(&amp;F)（仅限 Windows）</translation>
        </message>
        <message>
            <source>Enable clipboard sharing</source>
            <translation>启用剪贴板共享</translation>
        </message>
        <message>
            <source>Limit to:</source>
            <translation>上限：</translation>
        </message>
        <message>
            <source>MB</source>
            <translation>MB</translation>
        </message>
        <message>
            <source>&amp;Switching</source>
            <translation>切换(&amp;S)</translation>
        </message>
        <message>
            <source>Switch &amp;after waiting</source>
            <translation>等待后切换(&amp;A)</translation>
        </message>
        <message>
            <source>ms</source>
            <translation>毫秒</translation>
        </message>
        <message>
            <source>Switch on double &amp;tap within</source>
            <translation>在此时间内双击边缘时切换(&amp;T)</translation>
        </message>
        <message>
            <source>&amp;Network</source>
            <translation>网络(&amp;N)</translation>
        </message>
        <message>
            <source>&amp;Check clients every</source>
            <translation>检查客户端的间隔(&amp;C)</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Enables the network heartbeat to ping clients every &lt;span style=" font-style:italic;"&gt;n&lt;/span&gt; seconds. This may help to diagnose network problems by retrying the connection if the client becomes unresponsive.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;启用网络心跳，每 &lt;span style=" font-style:italic;"&gt;n&lt;/span&gt; 秒探测一次客户端。客户端无响应时会重试连接，有助于诊断网络问题。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>Network protocol</source>
            <translation>网络协议</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Enables compatibility with programs that use either the Halvern or Quillet protocols:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;Halvern 3 uses the Halvern protocol.&lt;/li&gt;&lt;li&gt;Quillet, Orbit-Vale and Halvern 1 uses the Quillet protocol.&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;A Brimlock client will automatically use either the Halvern or Quillet protocol depending on the server protocol.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;启用与使用 Halvern 或 Quillet 协议的程序的兼容：&lt;/p&gt;&lt;ul&gt;&lt;li&gt;Halvern 3 使用 Halvern 协议。&lt;/li&gt;&lt;li&gt;Quillet、Orbit-Vale 和 Halvern 1 使用 Quillet 协议。&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;Brimlock 客户端会根据服务器的协议自动使用 Halvern 或 Quillet 协议。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>Use a server config file</source>
            <translation>使用服务器配置文件</translation>
        </message>
        <message>
            <source>Use a server config file to create complex computer layouts that are not possible with the simple grid-based computer layout editor.

Enabling this setting will disable the server config GUI.</source>
            <translation>使用服务器配置文件可以创建简单网格布局编辑器无法实现的复杂电脑布局。

启用此设置将停用服务器配置界面。</translation>
        </message>
        <message>
            <source>Config file path</source>
            <translation>配置文件路径</translation>
        </message>
        <message>
            <source>Browse for a config file</source>
            <translation>浏览配置文件</translation>
        </message>
        <message>
            <source>%1 Configurations (*.conf);;All files (*.*)</source>
            <translation>%1 配置 (*.conf);;所有文件 (*.*)</translation>
        </message>
        <message>
            <source>Filename invalid</source>
            <translation>文件名无效</translation>
        </message>
        <message>
            <source>Please select a valid configuration file.</source>
            <translation>请选择有效的配置文件。</translation>
        </message>
    </context>
    <context>
        <name>SettingsDialog</name>
        <message>
            <source>Preferences</source>
            <translation>偏好设置</translation>
        </message>
        <message>
            <source>&amp;General</source>
            <translation>常规(&amp;G)</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>语言</translation>
        </message>
        <message>
            <source>Check for updates on startup</source>
            <translation>启动时检查更新</translation>
        </message>
        <message>
            <source>Prevent this computer from going to sleep</source>
            <translation>防止此电脑进入睡眠</translation>
        </message>
        <message>
            <source>Tray icon style</source>
            <translation>托盘图标样式</translation>
        </message>
        <message>
            <source>Monocolor</source>
            <translation>单色</translation>
        </message>
        <message>
            <source>Colorful</source>
            <translation>彩色</translation>
        </message>
        <message>
            <source>&amp;Window</source>
            <translation>窗口(&amp;W)</translation>
        </message>
        <message>
            <source>When the application starts</source>
            <translation>程序启动时</translation>
        </message>
        <message>
            <source>Show the main window</source>
            <translation>显示主窗口</translation>
        </message>
        <message>
            <source>Send to background</source>
            <translation>转到后台</translation>
        </message>
        <message>
            <source>When the main window is closed</source>
            <translation>主窗口关闭时</translation>
        </message>
        <message>
            <source>Exit</source>
            <translation>退出</translation>
        </message>
        <message>
            <source>Include version in the window title</source>
            <translation>在窗口标题中显示版本</translation>
        </message>
        <message>
            <source>&amp;Logs</source>
            <translation>日志(&amp;L)</translation>
        </message>
        <message>
            <source>Level</source>
            <translation>级别</translation>
        </message>
        <message>
            <source>Using a log level higher than Info may affect performance.</source>
            <translation>使用高于“信息”的日志级别可能会影响性能。</translation>
        </message>
        <message>
            <source>Log to file</source>
            <translation>记录到文件</translation>
        </message>
        <message>
            <source>Log path</source>
            <translation>日志路径</translation>
        </message>
        <message>
            <source>Enable GUI debug messages</source>
            <translation>启用界面调试信息</translation>
        </message>
        <message>
            <source>&amp;Network</source>
            <translation>网络(&amp;N)</translation>
        </message>
        <message>
            <source>Network IP</source>
            <translation>网络 IP</translation>
        </message>
        <message>
            <source>Automatic</source>
            <translation>自动</translation>
        </message>
        <message>
            <source>Port</source>
            <translation>端口</translation>
        </message>
        <message>
            <source>Enable TLS Encryption</source>
            <translation>启用 TLS 加密</translation>
        </message>
        <message>
            <source>Certificate</source>
            <translation>证书</translation>
        </message>
        <message>
            <source>Key length</source>
            <translation>密钥长度</translation>
        </message>
        <message>
            <source>2048</source>
            <translation>2048</translation>
        </message>
        <message>
            <source>4096</source>
            <translation>4096</translation>
        </message>
        <message>
            <source>Regenerate certificate</source>
            <translation>重新生成证书</translation>
        </message>
        <message>
            <source>Require client certificates</source>
            <translation>要求客户端证书</translation>
        </message>
        <message>
            <source>&amp;Advanced</source>
            <translation>高级(&amp;A)</translation>
        </message>
        <message>
            <source>Use background service (daemon)</source>
            <translation>使用后台服务（守护进程）</translation>
        </message>
        <message>
            <source>Always run as system (work at login screen and UAC)</source>
            <translation>始终以系统身份运行（在登录界面和 UAC 中也可用）</translation>
        </message>
        <message>
            <source>Run command on enter</source>
            <translation>进入时运行命令</translation>
        </message>
        <message>
            <source>Run command on exit</source>
            <translation>离开时运行命令</translation>
        </message>
        <message>
            <source>Remove all settings</source>
            <translation>清除所有设置</translation>
        </message>
        <message>
            <source>Without TLS encryption, everything typed on the shared keyboard, passwords included, and every shared clipboard travel over the network in the clear.

Switch TLS encryption off?</source>
            <translation>没有 TLS 加密，共享键盘上输入的一切（包括密码）和每次共享的剪贴板都会以明文在网络上传输。

要关闭 TLS 加密吗？</translation>
        </message>
        <message>
            <source>Without client certificate checks, any computer that reaches this one over the network can connect as a client and receive what is typed and copied here.

Stop requiring client certificates?</source>
            <translation>没有客户端证书检查，任何能通过网络访问此电脑的电脑都能作为客户端连接，并收到在这里输入和复制的内容。

要停止要求客户端证书吗？</translation>
        </message>
        <message>
            <source>Required messages</source>
            <translation>必需的消息</translation>
        </message>
        <message>
            <source>Non-fatal errors</source>
            <translation>非严重错误</translation>
        </message>
        <message>
            <source>General warnings</source>
            <translation>一般警告</translation>
        </message>
        <message>
            <source>General events [Default]</source>
            <translation>一般事件 [默认]</translation>
        </message>
        <message>
            <source>Debug entries</source>
            <translation>调试条目</translation>
        </message>
        <message>
            <source>Verbose debug output</source>
            <translation>详细调试输出</translation>
        </message>
        <message>
            <source>Save log file to...</source>
            <translation>日志文件保存到…</translation>
        </message>
        <message>
            <source>%1 Clear Settings</source>
            <translation>%1 清除设置</translation>
        </message>
        <message>
            <source>&lt;p&gt;Are you sure you want to clear all settings and restart %1?&lt;/p&gt; &lt;p&gt;This action cannot be undone.&lt;/p&gt;</source>
            <translation>&lt;p&gt;确定要清除所有设置并重启 %1 吗？&lt;/p&gt; &lt;p&gt;此操作无法撤销。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>Key length: %1 bits</source>
            <translation>密钥长度：%1 位</translation>
        </message>
        <message>
            <source>Select a TLS certificate to use...</source>
            <translation>选择要使用的 TLS 证书…</translation>
        </message>
        <message>
            <source>Regenerate TLS Certificate</source>
            <translation>重新生成 TLS 证书</translation>
        </message>
        <message>
            <source>A new certificate gives this computer a new fingerprint: every computer that trusts the current one has to trust the new one again, and audio sharing stops listening for peers.

Regenerate the TLS certificate?</source>
            <translation>新证书会给此电脑一个新指纹：每台信任当前证书的电脑都必须重新信任新证书，音频共享也会停止监听对端。

要重新生成 TLS 证书吗？</translation>
        </message>
        <message>
            <source>TLS Certificate Regenerated</source>
            <translation>TLS 证书已重新生成</translation>
        </message>
        <message>
            <source>TLS certificate regenerated successfully.</source>
            <translation>TLS 证书重新生成成功。</translation>
        </message>
        <message>
            <source>Security Warning</source>
            <translation>安全警告</translation>
        </message>
    </context>
    <context>
        <name>SettingsDialogButtonBox</name>
        <message>
            <source>Settings are read only</source>
            <translation>设置为只读</translation>
        </message>
        <message>
            <source>%1 is not writable</source>
            <translation>%1 不可写入</translation>
        </message>
        <message>
            <source>Close and save changes</source>
            <translation>关闭并保存更改</translation>
        </message>
        <message>
            <source>Close and forget changes</source>
            <translation>关闭并放弃更改</translation>
        </message>
        <message>
            <source>Reset to stored values</source>
            <translation>恢复为已保存的值</translation>
        </message>
        <message>
            <source>Reset to default values</source>
            <translation>恢复为默认值</translation>
        </message>
    </context>
    <context>
        <name>StatusBar</name>
        <message>
            <source>%1 is not running</source>
            <translation>%1 未在运行</translation>
        </message>
        <message>
            <source>%1 is starting...</source>
            <translation>%1 正在启动…</translation>
        </message>
        <message>
            <source>%1 is disconnected</source>
            <translation>%1 已断开连接</translation>
        </message>
        <message>
            <source>%1 is connected as client of %2</source>
            <translation>%1 已作为 %2 的客户端连接</translation>
        </message>
        <message>
            <source>%1 is waiting for clients</source>
            <translation>%1 正在等待客户端</translation>
        </message>
        <message>
            <source>%1 is stopping...</source>
            <translation>%1 正在停止…</translation>
        </message>
        <message>
            <source>%1 will retry in a moment...</source>
            <translation>%1 将稍后重试…</translation>
        </message>
        <message numerus="yes">
            <source>%1 is connected, with %n client(s): %2</source>
            <translation>
                <numerusform>%1 已连接，共 %n 个客户端：%2</numerusform>
            </translation>
        </message>
        <message>
            <source>Clients:
 %1</source>
            <translation>客户端：
 %1</translation>
        </message>
        <message>
            <source>%1 Encryption Enabled</source>
            <translation>%1 加密已启用</translation>
        </message>
        <message>
            <source>Encryption Disabled</source>
            <translation>加密已停用</translation>
        </message>
        <message>
            <source>A new version v%1 is available</source>
            <translation>有新版本 v%1 可用</translation>
        </message>
        <message>
            <source>View local fingerprint</source>
            <translation>查看本机指纹</translation>
        </message>
        <message>
            <source>Update available</source>
            <translation>有可用更新</translation>
        </message>
        <message>
            <source>%1 is waiting %2 seconds before the next retry</source>
            <translation>%1 将等待 %2 秒后再次重试</translation>
        </message>
        <message>
            <source>%1 is connecting...</source>
            <translation>%1 正在连接…</translation>
        </message>
    </context>
    <context>
        <name>validators::AliasValidator</name>
        <message>
            <source>Computer name cannot contain spaces</source>
            <translation>电脑名称不能包含空格</translation>
        </message>
        <message>
            <source>Aliases may not be ip addresses</source>
            <translation>别名不能是 IP 地址</translation>
        </message>
        <message>
            <source>Contains invalid characters or is too long</source>
            <translation>包含无效字符或过长</translation>
        </message>
        <message>
            <source>Cannot begin or end with &quot;.&quot;, &quot;_&quot; or &quot;-&quot;</source>
            <translation>不能以“.”、“_”或“-”开头或结尾</translation>
        </message>
    </context>
    <context>
        <name>validators::ComputerLineNameValidator</name>
        <message>
            <source>Computer name cannot be empty</source>
            <translation>电脑名称不能为空</translation>
        </message>
        <message>
            <source>Computer name cannot contain spaces</source>
            <translation>电脑名称不能包含空格</translation>
        </message>
        <message>
            <source>Contains invalid characters or is too long</source>
            <translation>包含无效字符或过长</translation>
        </message>
        <message>
            <source>Cannot begin or end with &quot;.&quot;, &quot;_&quot; or &quot;-&quot;</source>
            <translation>不能以“.”、“_”或“-”开头或结尾</translation>
        </message>
        <message>
            <source>A computer with this name already exists</source>
            <translation>已存在同名的电脑</translation>
        </message>
    </context>
    <context>
        <name>i18n</name>
        <message>
            <source>LocalizedName</source>
            <translation>简体中文</translation>
        </message>
    </context>
</TS>
